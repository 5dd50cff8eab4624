#include "platform/input/fn_key_merging_source.h"

#include <linux/input-event-codes.h>

#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace platform::input {
namespace {

const log::Logger& fnKeyLogger() {
  static const log::Logger instance(std::string(log::kAppSubsystem), "KeyEventSource");
  return instance;
}

}  // namespace

FnKeyMergingSource::FnKeyMergingSource(std::unique_ptr<KeyEventSource> keys,
                                       std::unique_ptr<KeyEventSource> fnKey)
    : keys_(std::move(keys)), fnKey_(std::move(fnKey)) {
  keys_->setHandler([this](const InputEvent& event) { return fromKeys(event); });
  fnKey_->setHandler([this](const InputEvent& event) { return fromFnKey(event); });
}

FnKeyMergingSource::~FnKeyMergingSource() {
  fnKey_->stop();
  keys_->stop();
}

bool FnKeyMergingSource::start() {
  if (!keys_->start()) return false;
  if (!fnKey_->isActive() && !fnKey_->start()) {
    fnKeyLogger().notice("The fn key cannot be read from the keyboard devices");
  }
  return true;
}

void FnKeyMergingSource::stop() {
  fnKey_->stop();
  keys_->stop();
  fnHeld_ = false;
}

void FnKeyMergingSource::enable() {
  keys_->enable();
  fnKey_->enable();
}

FnKeyReach FnKeyMergingSource::fnKeyReach() const {
  return fnKey_->isActive() ? fnKey_->fnKeyReach() : FnKeyReach::withheldByTheXServer;
}

Verdict FnKeyMergingSource::fromKeys(const InputEvent& event) {
  InputEvent merged = event;
  keysFlags_ = event.flags;
  if (fnHeld_) merged.flags.insert(ModifierFlag::fn);
  return hand(merged);
}

Verdict FnKeyMergingSource::fromFnKey(const InputEvent& event) {
  if (event.type == InputEventType::sourceDisabled) return hand(event);
  if (event.keyCode != KEY_FN || event.type != InputEventType::flagsChanged) return Verdict::pass;
  fnHeld_ = event.flags.contains(ModifierFlag::fn);
  InputEvent merged = event;
  merged.flags = keysFlags_;
  if (fnHeld_) merged.flags.insert(ModifierFlag::fn);
  hand(merged);
  // The devices are only read: nothing they report can be swallowed.
  return Verdict::pass;
}

}  // namespace platform::input
