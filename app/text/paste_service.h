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
#include "app/text/paste_outcome.h"
#include "app/text/pasteboard_loan.h"
#include "app/text/text_target.h"
#include "platform/async/lifetime.h"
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
// synthetic keys. The paste puts the transcript on the clipboard (and the primary selection,
// where the keys paste from it) and lets the event loop run until the selection is served, since
// an application asks the new owner what it offers before it takes its paste keys; then it tries
// the paste keys of the window with the focus (Ctrl+V, a terminal emulator's own, or where the
// window may be a terminal of unknown keys Shift+Insert from both selections; text_target.h), then
// the application's Edit > Paste menu item, then putting the text straight into the focused text
// field, and afterwards gives the user back the clipboard they had (and the primary selection). A
// selection the desktop did not let it take is never pasted from. Every key it posts is recognised
// by the hot-key monitor as its own and passes. What reaches a terminal, or a window that may be
// one, holds no control character but the tab, typed or pasted alike, and no text reaches any
// window with ESC in it (dictatedText()). Main thread only.
class PasteService : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds reactivationTimeLimit{400};
  static constexpr std::chrono::milliseconds reactivationPollPeriod{20};
  static constexpr std::chrono::milliseconds reactivationSettleDelay{60};
  // An application with the focus may have to catch up with the clipboard's new owner first: a
  // few round trips through it and the owner, each given up after a tenth of a second.
  static constexpr std::chrono::milliseconds pasteboardWaitLimit{400};
  static constexpr std::chrono::milliseconds pasteboardPollPeriod{5};
  // The user's clipboard goes back once the window has taken the transcript (asked this process,
  // the owner, for its text) and this long after, for the rest of the window's transfer: a window
  // busy at the paste keys asks only once it is free again. One that never asks (a paste by the
  // menu that did nothing, a window that went) has the clipboard back at the limit.
  static constexpr std::chrono::milliseconds clipboardRestoreSettle{500};
  static constexpr std::chrono::seconds clipboardRestoreLimit{5};
  static constexpr std::chrono::milliseconds clipboardRestorePollPeriod{10};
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
    // The primary selection, which terminals paste with Shift+Insert (xterm's and rxvt's only
    // paste key, and the one sent to a window that may be a terminal of unknown keys); none where
    // the desktop has none to set, and a paste with those keys then types the transcript instead.
    platform::desktop::Pasteboard* primarySelection = nullptr;
    // Whether the keys reach X11 windows only (XTEST through XWayland in a Wayland session): while
    // a Wayland window has the focus nothing can reach it, and the transcript stays on the
    // clipboard for the user.
    bool keysReachX11WindowsOnly = false;
  };

  PasteService(SettingsManager& settings, Platform platform, QObject* parent = nullptr);
  ~PasteService() override;

  // Pastes `text` into the application with process id `targetPid` (the one in front at the
  // hot-key press), or into the one in front now when there is none. When nothing can take it (no
  // window with the focus, or one no key reaches; no way to post keys or reach its menu or text
  // field) the transcript stays on the clipboard for the user, where the desktop let it be put.
  QCoro::Task<PasteOutcome> pasteTranscript(std::string text,
                                            std::optional<std::int32_t> targetPid);

  // Before the application ends: ends every wait of every paste, so that none goes on to take a
  // selection or post a key, and gives the user back the clipboard and the primary selection a
  // paste holds, whatever moment of it this comes at (a selection not yet taken is left as it
  // is); then what this process owns on them for the user is handed to the desktop's clipboard
  // manager, where one runs. May run the event loop meanwhile, a few seconds at most.
  void prepareToQuit();

  // Types `text` (UTF-8) into whatever has the keyboard focus, in chunks of at most 20 UTF-16
  // units. Returns how many bytes of `text`, from its start, were typed: all of them, or those of
  // the chunks before one whose keys could not be made (chunks typed stay typed); none when keys
  // cannot reach the focused window.
  std::size_t typeText(std::string_view text);

  // Whether typeText() last typed as into a terminal: one, or a window that may be one. What is
  // left to type there is filtered so too.
  bool lastTypedIntoTerminal() const { return typedIntoTerminal_; }

  // What the window with the focus now is to text: a terminal or not, and the keys that paste
  // there.
  TextTarget focusedTextTarget();

  // `text` cut into chunks of at most `maxUnits` UTF-16 units without splitting a user-perceived
  // character that fits in one; a longer one is cut between its code points.
  static std::vector<std::u16string> utf16Chunks(std::string_view text, std::size_t maxUnits);

 private:
  // The waits of a paste each take `gone`, the service's end: requested, they end at once
  // (false) without touching the service, and so does the paste after them.
  QCoro::Task<bool> reactivateTargetApp(std::int32_t pid, std::stop_token gone);
  // Lets the event loop run until the clipboard (and the primary selection, when `primary`)
  // serves `text`; false at the time limit.
  QCoro::Task<bool> waitUntilServed(const std::string& text, bool primary, std::stop_token gone);
  // What a paste whose service went during one of its waits ends with.
  static PasteOutcome givenUp();
  bool keysReachFocusedWindow();
  bool hasPasteTarget();
  QCoro::Task<PasteOutcome> leaveOnClipboard(std::string text, const char* why,
                                             std::stop_token gone);
  // How a paste reached the window: not at all; by keys or a menu item, which paste a selection;
  // or straight (typed, or put into its text field), with no selection read.
  enum class PasteRoad { none, selection, direct };
  PasteRoad performPaste(const std::string& text, PasteKeys keys, bool selectionServed);
  bool postPasteKeys(PasteKeys keys);
  bool typeUnfiltered(std::string_view text);
  // Types `text` chunk by chunk, each as it may reach a terminal or another window (as it is,
  // when `intoTerminal` is none); how many bytes of it were typed.
  std::size_t typeChunks(std::string_view text, std::optional<bool> intoTerminal);
  bool pasteViaMenuItem();
  bool insertViaAccessibility(const std::string& text);
  // Gives paste `paste`'s selections back once the window took the transcript from one of them
  // (the primary selection, with `primaryLent`), or at the limit.
  void startClipboardRestore(std::uint64_t paste, bool primaryLent);
  bool transcriptTaken(bool primaryLent);
  bool stillLent(std::uint64_t paste) const;
  void finishClipboardRestore(std::uint64_t paste);
  void endLoans(std::uint64_t paste);

  SettingsManager& settings_;
  Platform platform_;
  PasteboardLoan clipboard_;
  std::optional<PasteboardLoan> primarySelection_;
  std::uint64_t pasteCount_ = 0;
  bool typedIntoTerminal_ = false;
  // Ends as the service goes, or before the quit: the pastes and the clipboard restores still
  // waiting end then, whether their alarms had fired or not.
  platform::async::Lifetime lifetime_;
};

}  // namespace sayl
