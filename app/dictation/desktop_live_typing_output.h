#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string_view>

#include "app/dictation/live_typing_output.h"
#include "platform/input/input_event.h"
#include "platform/input/modifier_flags.h"

namespace platform::desktop {
class Pasteboard;
}
namespace platform::input {
class KeyEventSource;
}

namespace sayl {

class PasteService;

// Typing live on this desktop: keys through the paste service, the clipboard through the
// pasteboard, and the click watch and held modifiers from a listen-only event source of its own
// (it grabs nothing, so the hot-key monitor's source is left alone). The source starts with the
// output, so modifiers held before a dictation are known; a source that cannot start is tried
// again when a click watch is asked for. Main thread.
class DesktopLiveTypingOutput final : public LiveTypingOutput {
 public:
  // All three outlive the output.
  DesktopLiveTypingOutput(PasteService& paste, platform::input::KeyEventSource& source,
                          platform::desktop::Pasteboard& pasteboard);
  ~DesktopLiveTypingOutput() override;

  DesktopLiveTypingOutput(const DesktopLiveTypingOutput&) = delete;
  DesktopLiveTypingOutput& operator=(const DesktopLiveTypingOutput&) = delete;

  std::size_t typeText(std::string_view text) override;
  std::unique_ptr<platform::desktop::Subscription> monitorMouseDown(
      std::function<void()> onMouseDown) override;
  bool shortcutModifierHeld() override;
  void copyToClipboard(std::string_view text) override;

 private:
  // The click watchers by number; shared with their subscriptions, which may outlive the output.
  struct Watchers {
    std::uint64_t lastID = 0;
    std::map<std::uint64_t, std::function<void()>> byID;
  };
  class Watch;

  platform::input::Verdict handle(const platform::input::InputEvent& event);

  PasteService& paste_;
  platform::input::KeyEventSource& source_;
  platform::desktop::Pasteboard& pasteboard_;
  std::shared_ptr<Watchers> watchers_ = std::make_shared<Watchers>();
  platform::input::ModifierFlags flags_;
};

}  // namespace sayl
