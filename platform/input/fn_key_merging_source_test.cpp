#include "platform/input/fn_key_merging_source.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <memory>
#include <vector>

#include "platform/input/testing/fake_key_event_source.h"

namespace platform::input {
namespace fn_key_merging_source_test {
namespace {

using testing::FakeKeyEventSource;

InputEvent flagsChanged(std::uint32_t keyCode, ModifierFlags flags) {
  return InputEvent{.type = InputEventType::flagsChanged, .keyCode = keyCode, .flags = flags};
}

InputEvent keyDown(std::uint32_t keyCode, ModifierFlags flags = {}) {
  return InputEvent{.type = InputEventType::keyDown, .keyCode = keyCode, .flags = flags};
}

class FnKeyMergingSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto keys = std::make_unique<FakeKeyEventSource>();
    auto fnKey = std::make_unique<FakeKeyEventSource>();
    keys_ = keys.get();
    fnKey_ = fnKey.get();
    fnKey_->setFnKeyReach(FnKeyReach::reported);
    source_ = std::make_unique<FnKeyMergingSource>(std::move(keys), std::move(fnKey));
    source_->setHandler([this](const InputEvent& event) {
      seen_.push_back(event);
      return Verdict::swallow;
    });
  }

  FakeKeyEventSource* keys_ = nullptr;
  FakeKeyEventSource* fnKey_ = nullptr;
  std::unique_ptr<FnKeyMergingSource> source_;
  std::vector<InputEvent> seen_;
};

TEST_F(FnKeyMergingSourceTest, TheXServersKeysCarryFnWhileTheDevicesSayItIsHeld) {
  ASSERT_TRUE(source_->start());
  keys_->deliver(flagsChanged(KEY_LEFTCTRL, {ModifierFlag::leftControl}));
  fnKey_->deliver(flagsChanged(KEY_FN, {ModifierFlag::fn}));
  EXPECT_EQ(keys_->deliver(keyDown(KEY_SPACE, {ModifierFlag::leftControl})), Verdict::swallow);
  fnKey_->deliver(flagsChanged(KEY_FN, {}));
  keys_->deliver(keyDown(KEY_SPACE, {ModifierFlag::leftControl}));

  ASSERT_EQ(seen_.size(), 5u);
  // fn's own press carries the modifiers the X server last reported, and fn.
  EXPECT_EQ(seen_[1], flagsChanged(KEY_FN, {ModifierFlag::leftControl, ModifierFlag::fn}));
  EXPECT_EQ(seen_[2], keyDown(KEY_SPACE, {ModifierFlag::leftControl, ModifierFlag::fn}));
  EXPECT_EQ(seen_[3], flagsChanged(KEY_FN, {ModifierFlag::leftControl}));
  EXPECT_EQ(seen_[4], keyDown(KEY_SPACE, {ModifierFlag::leftControl}));
}

TEST_F(FnKeyMergingSourceTest, OnlyTheFnKeyComesFromTheDevicesAndNothingThereIsSwallowed) {
  ASSERT_TRUE(source_->start());
  EXPECT_EQ(fnKey_->deliver(keyDown(KEY_A)), Verdict::pass);
  EXPECT_TRUE(seen_.empty()) << "the X server reports every other key";
  EXPECT_EQ(fnKey_->deliver(flagsChanged(KEY_FN, {ModifierFlag::fn})), Verdict::pass);
  EXPECT_EQ(seen_.size(), 1u);
}

TEST_F(FnKeyMergingSourceTest, TheFnKeyIsWithheldUntilItsDevicesAreRead) {
  EXPECT_EQ(source_->fnKeyReach(), FnKeyReach::withheldByTheXServer);
  fnKey_->setStartSucceeds(false);
  ASSERT_TRUE(source_->start()) << "the X server's keys are read all the same";
  EXPECT_TRUE(source_->isActive());
  EXPECT_EQ(source_->fnKeyReach(), FnKeyReach::withheldByTheXServer);

  source_->stop();
  fnKey_->setStartSucceeds(true);
  ASSERT_TRUE(source_->start());
  EXPECT_EQ(source_->fnKeyReach(), FnKeyReach::reported);
  fnKey_->setFnKeyReach(FnKeyReach::noKeyboardReportsIt);
  EXPECT_EQ(source_->fnKeyReach(), FnKeyReach::noKeyboardReportsIt);
}

TEST_F(FnKeyMergingSourceTest, StartStopEnableAndGrabsReachTheParts) {
  keys_->setStartSucceeds(false);
  EXPECT_FALSE(source_->start());
  EXPECT_EQ(fnKey_->startCount(), 0) << "no fn without the X server's keys";
  keys_->setStartSucceeds(true);
  ASSERT_TRUE(source_->start());

  const std::vector<KeyGrab> grabs{{KEY_SPACE, {ModifierFlag::leftControl}, false}};
  source_->setGrabbedKeys(grabs);
  EXPECT_EQ(keys_->grabbedKeys(), grabs);

  fnKey_->disable(DisableReason::timeout);
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].type, InputEventType::sourceDisabled);
  source_->enable();
  EXPECT_EQ(keys_->enableCount(), 1);
  EXPECT_EQ(fnKey_->enableCount(), 1);

  // fn held when the source stops is not held when it starts again.
  fnKey_->deliver(flagsChanged(KEY_FN, {ModifierFlag::fn}));
  source_->stop();
  EXPECT_FALSE(keys_->isActive());
  EXPECT_FALSE(fnKey_->isActive());
  ASSERT_TRUE(source_->start());
  keys_->deliver(keyDown(KEY_SPACE));
  EXPECT_EQ(seen_.back(), keyDown(KEY_SPACE));
}

}  // namespace
}  // namespace fn_key_merging_source_test
}  // namespace platform::input
