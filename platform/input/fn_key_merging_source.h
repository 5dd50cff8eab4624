#pragma once

#include <memory>

#include "platform/input/key_event_source.h"

namespace platform::input {

// An X server's key source with the fn key read beside it from the keyboard devices: the X
// server keeps fn from its clients, while a keyboard that reports it does so to the kernel. fn's
// own presses and releases come through as the devices report them, and the X server's events
// carry the fn flag while fn is held. A key held with fn cannot be held back: the X server grabs
// a key only under modifiers it knows. Both parts deliver on the owner's thread, so the fn state
// needs no lock.
class FnKeyMergingSource : public KeyEventSource {
 public:
  FnKeyMergingSource(std::unique_ptr<KeyEventSource> keys, std::unique_ptr<KeyEventSource> fnKey);
  ~FnKeyMergingSource() override;

  void setHandler(Handler handler) override { handler_ = std::move(handler); }
  bool start() override;
  void stop() override;
  bool isActive() const override { return keys_->isActive(); }
  bool isEnabled() const override { return keys_->isEnabled(); }
  void enable() override;
  void setGrabbedKeys(std::vector<KeyGrab> grabs) override {
    keys_->setGrabbedKeys(std::move(grabs));
  }
  bool canSwallow() const override { return keys_->canSwallow(); }
  FnKeyReach fnKeyReach() const override;

 private:
  Verdict fromKeys(const InputEvent& event);
  Verdict fromFnKey(const InputEvent& event);
  Verdict hand(const InputEvent& event) { return handler_ ? handler_(event) : Verdict::pass; }

  std::unique_ptr<KeyEventSource> keys_;
  std::unique_ptr<KeyEventSource> fnKey_;
  Handler handler_;
  bool fnHeld_ = false;
  // The modifiers of the X server's latest event, which fn's own events carry besides fn.
  ModifierFlags keysFlags_;
};

}  // namespace platform::input
