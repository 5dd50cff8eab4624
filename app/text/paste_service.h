#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app/text/paste_keys.h"
#include "app/text/pasteboard_loan.h"
#include "platform/clock/clock.h"

namespace platform::desktop {
class Accessibility;
class Pasteboard;
class Workspace;
}  // namespace platform::desktop
namespace platform::input {
class KeyboardLayout;
class SyntheticKeyboard;
}  // namespace platform::input

namespace sayl {

class SettingsManager;

// Delivers text into another application: a finished transcript by the clipboard and a paste
// into the application that had the focus at the hot-key press, or live text typed as
// synthetic keys. The paste tries the paste keys of the application with the focus (Ctrl+V, or a
// terminal emulator's own where the desktop names the application), then the application's
// Edit > Paste menu item, then putting the text straight into the focused text field, and
// afterwards gives the user back the clipboard they had (and the primary selection, where the
// keys paste from it). Every key it posts is recognised by the hot-key monitor as its
// own and passes. Main thread only.
class PasteService : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds reactivationTimeLimit{400};
  static constexpr std::chrono::milliseconds reactivationPollPeriod{20};
  static constexpr std::chrono::milliseconds reactivationSettleDelay{60};
  static constexpr std::chrono::milliseconds pasteboardWaitLimit{150};
  static constexpr std::chrono::milliseconds pasteboardPollPeriod{5};
  static constexpr std::chrono::seconds clipboardRestoreDelay{1};
  static constexpr std::size_t maxTypingChunkUnits = 20;

  // The desktop parts the service works with; all outlive it.
  struct Platform {
    platform::desktop::Pasteboard& pasteboard;
    platform::desktop::Workspace& workspace;
    platform::desktop::Accessibility& accessibility;
    platform::input::SyntheticKeyboard& keyboard;
    platform::input::KeyboardLayout& layout;
    // Continuous: the polls and the restore delay.
    platform::clock::Clock& clock;
    // Whether the workspace can tell which window has the focus (an X11 desktop's can; in a
    // Wayland session, or without an X server, it cannot). Where it can, a paste with no
    // focused application has nowhere to go and fails; where it cannot, a paste without a
    // target goes to whichever window has the focus, and the log says so.
    bool workspaceKnowsFocus = true;
    // The primary selection, which xterm and rxvt paste from; none where the desktop has none to
    // set, and a paste into those terminals then falls back as keys that cannot be posted do.
    platform::desktop::Pasteboard* primarySelection = nullptr;
  };

  PasteService(SettingsManager& settings, Platform platform, QObject* parent = nullptr);
  ~PasteService() override;

  // Pastes `text` into the application with process id `targetPid` (the one in front at the
  // hot-key press), or into the one in front now when there is none. True when a paste was
  // delivered; false when it could not be (no application to take it, no way to post keys or
  // reach its menu or text field), and then the transcript stays on the clipboard for the user.
  QCoro::Task<bool> pasteTranscript(std::string text, std::optional<std::int32_t> targetPid);

  // Types `text` into whatever has the keyboard focus, in chunks of at most 20 UTF-16 units.
  // False when its keys could not be made; chunks typed before that stay typed.
  bool typeText(std::string_view text);

  // `text` cut into chunks of at most `maxUnits` UTF-16 units without splitting a user-perceived
  // character that fits in one; a longer one is cut between its code points.
  static std::vector<std::u16string> utf16Chunks(std::string_view text, std::size_t maxUnits);

 private:
  QCoro::Task<bool> reactivateTargetApp(std::int32_t pid);
  QCoro::Task<bool> waitForPasteboardChange(std::int64_t expectedChangeCount,
                                            platform::clock::Duration timeLimit,
                                            platform::clock::Duration pollPeriod);
  PasteKeys focusedPasteKeys();
  bool hasPasteTarget();
  bool performPaste(const std::string& text, PasteKeys keys);
  bool postPasteKeys(PasteKeys keys);
  bool pasteViaMenuItem();
  bool insertViaAccessibility(const std::string& text);
  void startClipboardRestore(std::uint64_t paste);
  void finishClipboardRestore(std::uint64_t paste);
  void endLoans(std::uint64_t paste);

  SettingsManager& settings_;
  Platform platform_;
  PasteboardLoan clipboard_;
  std::optional<PasteboardLoan> primarySelection_;
  std::uint64_t pasteCount_ = 0;
  // Ends the clipboard restores still waiting when the service goes.
  std::stop_source restoreStop_;
};

}  // namespace sayl
