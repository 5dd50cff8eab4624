#include "platform/input/testing/fake_key_event_source.h"

namespace platform::input::testing {

void FakeKeyEventSource::setHandler(Handler handler) { handler_ = std::move(handler); }

bool FakeKeyEventSource::start() {
  ++startCount_;
  if (!startSucceeds_) return false;
  active_ = true;
  enabled_ = true;
  return true;
}

void FakeKeyEventSource::stop() {
  ++stopCount_;
  active_ = false;
  grabs_.clear();
}

void FakeKeyEventSource::enable() {
  ++enableCount_;
  enabled_ = true;
}

void FakeKeyEventSource::setGrabbedKeys(std::vector<KeyGrab> grabs) { grabs_ = std::move(grabs); }

Verdict FakeKeyEventSource::deliver(const InputEvent& event) {
  if (!active_ || !enabled_) return Verdict::pass;
  return deliverHandedOn(event);
}

Verdict FakeKeyEventSource::deliverHandedOn(const InputEvent& event) {
  if (!handler_) return Verdict::pass;
  const Verdict verdict = handler_(event);
  delivered_.emplace_back(event, verdict);
  return verdict;
}

void FakeKeyEventSource::disable(DisableReason reason) {
  if (!active_ || !enabled_) return;
  // Disabled before the handler hears of it, so a handler that re-enables at once keeps the
  // source delivering.
  enabled_ = false;
  InputEvent event;
  event.type = InputEventType::sourceDisabled;
  event.disableReason = reason;
  deliverHandedOn(event);
}

void FakeKeyEventSource::disableWithNoticeOnItsWay() {
  if (active_) enabled_ = false;
}

void FakeKeyEventSource::deliverDisableNotice() {
  InputEvent event;
  event.type = InputEventType::sourceDisabled;
  event.disableReason = DisableReason::timeout;
  deliverHandedOn(event);
}

}  // namespace platform::input::testing
