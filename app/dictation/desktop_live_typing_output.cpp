#include "app/dictation/desktop_live_typing_output.h"

#include <utility>
#include <vector>

#include "app/dictation/dictation_coordinator.h"
#include "app/text/dictated_text.h"
#include "app/text/paste_service.h"
#include "platform/desktop/pasteboard.h"
#include "platform/desktop/sleep_wake.h"
#include "platform/input/key_event_source.h"
#include "platform/log/logger.h"

namespace sayl {

using platform::input::InputEvent;
using platform::input::InputEventType;
using platform::input::ModifierFlag;
using platform::input::Verdict;

class DesktopLiveTypingOutput::Watch final : public platform::desktop::Subscription {
 public:
  Watch(std::weak_ptr<Watchers> watchers, std::uint64_t id)
      : watchers_(std::move(watchers)), id_(id) {}
  ~Watch() override {
    if (const auto watchers = watchers_.lock()) watchers->byID.erase(id_);
  }

 private:
  std::weak_ptr<Watchers> watchers_;
  std::uint64_t id_;
};

DesktopLiveTypingOutput::DesktopLiveTypingOutput(PasteService& paste,
                                                 platform::input::KeyEventSource& source,
                                                 platform::desktop::Pasteboard& pasteboard)
    : paste_(paste), source_(source), pasteboard_(pasteboard) {
  source_.setHandler([this](const InputEvent& event) { return handle(event); });
  source_.start();
}

DesktopLiveTypingOutput::~DesktopLiveTypingOutput() {
  source_.stop();
  source_.setHandler(nullptr);
}

std::size_t DesktopLiveTypingOutput::typeText(std::string_view text) {
  return paste_.typeText(text);
}

std::unique_ptr<platform::desktop::Subscription> DesktopLiveTypingOutput::monitorMouseDown(
    std::function<void()> onMouseDown) {
  if (!source_.isActive() && !source_.start()) {
    DictationCoordinator::log().notice(
        "Desktop clicks cannot be watched; typing stops only when another app comes to the "
        "front");
    return nullptr;
  }
  const std::uint64_t id = ++watchers_->lastID;
  watchers_->byID.emplace(id, std::move(onMouseDown));
  return std::make_unique<Watch>(watchers_, id);
}

bool DesktopLiveTypingOutput::shortcutModifierHeld() {
  return source_.isActive() && (flags_.contains(ModifierFlag::leftControl) ||
                                flags_.contains(ModifierFlag::rightControl));
}

// Replaced, not cleared first: an application that looks at an ownerless moment turns its paste
// off until it hears of an owner again. The text is the rest of what was being typed, for the
// user to paste where the typing went: filtered as the typing was.
void DesktopLiveTypingOutput::copyToClipboard(std::string_view text) {
  pasteboard_.setString(dictatedText(text, paste_.lastTypedIntoTerminal()));
}

Verdict DesktopLiveTypingOutput::handle(const InputEvent& event) {
  if (event.type == InputEventType::sourceDisabled) {
    // A listener that swallows nothing can always go on.
    source_.enable();
    return Verdict::pass;
  }
  flags_ = event.flags;
  if (event.type != InputEventType::mouseDown) return Verdict::pass;
  // A watcher may end its own watch (or another's) while it runs.
  std::vector<std::uint64_t> ids;
  for (const auto& [id, watcher] : watchers_->byID) ids.push_back(id);
  const std::shared_ptr<Watchers> watchers = watchers_;
  for (const std::uint64_t id : ids) {
    const auto found = watchers->byID.find(id);
    if (found == watchers->byID.end()) continue;
    const std::function<void()> watcher = found->second;
    watcher();
  }
  return Verdict::pass;
}

}  // namespace sayl
