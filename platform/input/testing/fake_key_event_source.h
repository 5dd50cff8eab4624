#pragma once

#include <vector>

#include "platform/input/key_event_source.h"

namespace platform::input::testing {

// A key event source the test drives: deliver() hands an event to the handler on the calling
// thread and returns its verdict; what the owner asked of the source is recorded.
class FakeKeyEventSource : public KeyEventSource {
 public:
  void setHandler(Handler handler) override;
  bool start() override;
  void stop() override;
  bool isActive() const override { return active_; }
  bool isEnabled() const override { return enabled_; }
  void enable() override;
  void setGrabbedKeys(std::vector<KeyGrab> grabs) override;
  bool canSwallow() const override { return canSwallow_; }
  FnKeyReach fnKeyReach() const override { return fnKeyReach_; }

  // Hands `event` to the handler when the source is active and enabled (pass otherwise, as a
  // real source lets events through when it is not listening).
  Verdict deliver(const InputEvent& event);
  // The system disables the source: it stops delivering and tells the handler.
  void disable(DisableReason reason);
  // The handler did not answer in time, as a listener on another thread finds: the source stops
  // delivering at once, while the events it had handed on before and the notice that follows
  // them reach the handler only when its thread gets to them (deliverHandedOn, then
  // deliverDisableNotice).
  void disableWithNoticeOnItsWay();
  Verdict deliverHandedOn(const InputEvent& event);
  void deliverDisableNotice();
  // The connection broke: the source is no longer active.
  void breakConnection() { active_ = false; }

  // What start() answers from now on.
  void setStartSucceeds(bool succeeds) { startSucceeds_ = succeeds; }
  void setCanSwallow(bool canSwallow) { canSwallow_ = canSwallow; }
  void setFnKeyReach(FnKeyReach reach) { fnKeyReach_ = reach; }

  const std::vector<KeyGrab>& grabbedKeys() const { return grabs_; }
  int startCount() const { return startCount_; }
  int stopCount() const { return stopCount_; }
  int enableCount() const { return enableCount_; }
  // Every event delivered to the handler, with the verdict it gave.
  const std::vector<std::pair<InputEvent, Verdict>>& delivered() const { return delivered_; }

 private:
  Handler handler_;
  bool active_ = false;
  bool enabled_ = true;
  bool startSucceeds_ = true;
  bool canSwallow_ = true;
  FnKeyReach fnKeyReach_ = FnKeyReach::withheldByTheXServer;
  std::vector<KeyGrab> grabs_;
  int startCount_ = 0;
  int stopCount_ = 0;
  int enableCount_ = 0;
  std::vector<std::pair<InputEvent, Verdict>> delivered_;
};

}  // namespace platform::input::testing
