#include "app/text/hotkey_monitor.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/settings/settings_manager.h"
#include "app/settings/testing/temporary_settings.h"
#include "platform/async/testing/virtual_time.h"
#include "platform/async/thread_event_queue.h"
#include "platform/clock/virtual_clock.h"
#include "platform/desktop/testing/fake_sleep_wake_notifier.h"
#include "platform/input/testing/fake_input_access_probe.h"
#include "platform/input/testing/fake_key_event_source.h"
#include "platform/input/testing/fake_keyboard_layout.h"
#include "platform/input/testing/fake_synthetic_keyboard.h"
#include "platform/log/capture_sink.h"
#include "platform/store/user_defaults.h"

namespace sayl {
namespace {

using Kind = Modifier::Kind;
using Side = Modifier::Side;
using Case = HotKeyProcessor::State::Case;
using platform::async::testing::advanceAndSettle;
using platform::async::testing::settle;
using platform::clock::seconds;
using platform::input::FnKeyReach;
using platform::input::InputAccessProblem;
using platform::input::InputEvent;
using platform::input::InputEventType;
using platform::input::KeyGrab;
using platform::input::ModifierFlag;
using platform::input::ModifierFlags;
using platform::input::Verdict;

constexpr auto pass = Verdict::pass;
constexpr auto swallow = Verdict::swallow;
const KeyGrab escapeGrab{KEY_ESC, {}, true};

class HotkeyMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    monitor_ = std::make_unique<HotkeyMonitor>(
        settings_.manager(),
        HotkeyMonitor::Platform{source_, layout_, access_, sleepWake_, clock_});
    monitor_->onDictationEvent = [this](DictationEvent event) { events_.push_back(event); };
  }

  void TearDown() override { monitor_.reset(); }

  Verdict flags(std::uint32_t code, ModifierFlags held) {
    return source_.deliver({InputEventType::flagsChanged, code, held});
  }
  Verdict rightAltDown() { return flags(KEY_RIGHTALT, {ModifierFlag::rightAlt}); }
  Verdict rightAltUp() { return flags(KEY_RIGHTALT, {}); }
  Verdict keyDown(std::uint32_t code, ModifierFlags held = {}, bool repeat = false) {
    InputEvent event{InputEventType::keyDown, code, held};
    event.isAutoRepeat = repeat;
    return source_.deliver(event);
  }
  Verdict keyUp(std::uint32_t code, ModifierFlags held = {}) {
    return source_.deliver({InputEventType::keyUp, code, held});
  }
  Verdict click() {
    InputEvent event;
    event.type = InputEventType::mouseDown;
    return source_.deliver(event);
  }
  void after(double secondsToPass) { advanceAndSettle(clock_, seconds(secondsToPass)); }

  // Locks the default hot key with a double tap.
  void lockWithDoubleTap() {
    rightAltDown();
    after(0.1);
    rightAltUp();
    after(0.1);
    rightAltDown();
    after(0.1);
    rightAltUp();
    ASSERT_EQ(monitor_->processor().state().kind, Case::doubleTapLock);
    events_.clear();
  }

  platform::log::ScopedCaptureSink logs_;
  testing::TemporarySettings settings_;
  platform::input::testing::FakeKeyEventSource source_;
  platform::input::testing::FakeKeyboardLayout layout_;
  platform::input::testing::FakeInputAccessProbe access_;
  platform::desktop::testing::FakeSleepWakeNotifier sleepWake_;
  platform::clock::VirtualClock clock_;
  std::unique_ptr<HotkeyMonitor> monitor_;
  std::vector<DictationEvent> events_;
};

TEST_F(HotkeyMonitorTest, StartsWithEverythingOffUntilMonitoringStarts) {
  EXPECT_FALSE(monitor_->accessibilityGranted());
  EXPECT_FALSE(monitor_->inputMonitoringGranted());
  EXPECT_FALSE(monitor_->isTapActive());
  EXPECT_EQ(source_.startCount(), 0);

  monitor_->startMonitoring();
  EXPECT_TRUE(monitor_->accessibilityGranted());
  EXPECT_TRUE(monitor_->inputMonitoringGranted());
  EXPECT_TRUE(monitor_->isTapActive());
  EXPECT_TRUE(logs_.logged("Event tap started (start)"));
  EXPECT_TRUE(logs_.logged("Permission update: accessibility=true, inputMonitoring=true"));
}

TEST(HotkeyMonitorNeutralKeyTest, AModifierHeldAloneIsMadeAChordForTheFocusedApplication) {
  struct Case {
    const char* name;
    std::optional<KeyboardKey> key;
    int expectedTaps;
  };
  const Case cases[] = {{"right Alt alone", std::nullopt, 1}, {"a key", KeyboardKey::f, 0}};
  for (const Case& c : cases) {
    testing::TemporarySettings settings;
    platform::input::testing::FakeKeyEventSource source;
    platform::input::testing::FakeKeyboardLayout layout;
    platform::input::testing::FakeInputAccessProbe access;
    platform::desktop::testing::FakeSleepWakeNotifier sleepWake;
    platform::clock::VirtualClock clock;
    platform::input::testing::FakeSyntheticKeyboard keyboard;
    if (c.key) settings.manager().setHotkey({*c.key, {}});
    HotkeyMonitor monitor(settings.manager(), HotkeyMonitor::Platform{source, layout, access,
                                                                      sleepWake, clock, &keyboard});
    std::vector<DictationEvent> events;
    monitor.onDictationEvent = [&](DictationEvent event) { events.push_back(event); };
    monitor.startMonitoring();
    if (c.key) {
      source.deliver({InputEventType::keyDown, KEY_F, {}});
      advanceAndSettle(clock, seconds(1.0));
      source.deliver({InputEventType::keyUp, KEY_F, {}});
    } else {
      source.deliver({InputEventType::flagsChanged, KEY_RIGHTALT, {ModifierFlag::rightAlt}});
      advanceAndSettle(clock, seconds(1.0));
      source.deliver({InputEventType::flagsChanged, KEY_RIGHTALT, {}});
    }
    EXPECT_EQ(events, (std::vector<DictationEvent>{DictationEvent::start, DictationEvent::stop}))
        << c.name;
    EXPECT_EQ(keyboard.neutralKeyTaps(), c.expectedTaps) << c.name;
    EXPECT_TRUE(keyboard.postedStrokes().empty()) << c.name;
  }
}

TEST_F(HotkeyMonitorTest, RightAltHoldGivesStartAndStopAndReachesOtherApplications) {
  monitor_->startMonitoring();
  EXPECT_EQ(rightAltDown(), pass);
  after(2);
  EXPECT_EQ(rightAltUp(), pass);
  EXPECT_EQ(events_, (std::vector{DictationEvent::start, DictationEvent::stop}));
  EXPECT_TRUE(logs_.logged("Hotkey stop: key=none modifiers=[]"));
}

TEST_F(HotkeyMonitorTest, DoubleTapLocksAndTheNextPressStops) {
  monitor_->startMonitoring();
  lockWithDoubleTap();
  after(3);
  rightAltDown();
  rightAltUp();
  EXPECT_EQ(events_, (std::vector{DictationEvent::stop}));
  // The keys are named as the settings show them.
  EXPECT_TRUE(logs_.logged("Hotkey stop: key=none modifiers=[Right Alt]"));
}

TEST_F(HotkeyMonitorTest, HotKeyWithAKeySwallowsItsPressesButNotItsRelease) {
  settings_.manager().setHotkey(
      {KeyboardKey::space, {{Kind::command, Side::either}, {Kind::shift, Side::either}}});
  monitor_->startMonitoring();
  EXPECT_EQ(
      source_.grabbedKeys(),
      (std::vector{KeyGrab{KEY_SPACE, {ModifierFlag::leftSuper, ModifierFlag::leftShift}, false}}));

  const ModifierFlags held{ModifierFlag::leftSuper, ModifierFlag::rightShift};
  EXPECT_EQ(flags(KEY_LEFTMETA, {ModifierFlag::leftSuper}), pass);
  EXPECT_EQ(flags(KEY_RIGHTSHIFT, held), pass);
  EXPECT_EQ(keyDown(KEY_SPACE, held), swallow);
  after(0.5);
  EXPECT_EQ(keyDown(KEY_SPACE, held, true), swallow);
  after(1);
  EXPECT_EQ(keyDown(KEY_SPACE, held, true), swallow);
  EXPECT_EQ(keyUp(KEY_SPACE, held), pass);
  EXPECT_EQ(flags(KEY_RIGHTSHIFT, {ModifierFlag::leftSuper}), pass);
  EXPECT_EQ(events_, (std::vector{DictationEvent::start, DictationEvent::stop}));
  EXPECT_TRUE(logs_.logged("Hotkey stop: key=none modifiers=[Left Super]"));
}

TEST_F(HotkeyMonitorTest, TheKeyDownThatStopsALockReachesTheApplication) {
  settings_.manager().setHotkey({KeyboardKey::f5, {}});
  monitor_->startMonitoring();
  EXPECT_EQ(keyDown(KEY_F5), swallow);
  after(0.1);
  keyUp(KEY_F5);
  after(0.1);
  EXPECT_EQ(keyDown(KEY_F5), swallow);
  after(0.1);
  keyUp(KEY_F5);
  after(1);
  EXPECT_EQ(keyDown(KEY_F5), pass);
  EXPECT_EQ(keyUp(KEY_F5), pass);
  EXPECT_EQ(events_,
            (std::vector{DictationEvent::start, DictationEvent::stop, DictationEvent::restart,
                         DictationEvent::locked, DictationEvent::stop}));
  EXPECT_TRUE(logs_.logged("Hotkey stop: key=F5 modifiers=[]"));
}

TEST_F(HotkeyMonitorTest, EscapeWhileIdleCancelsAndStillReachesTheApplication) {
  monitor_->startMonitoring();
  EXPECT_EQ(keyDown(KEY_ESC), pass);
  EXPECT_EQ(keyUp(KEY_ESC), pass);
  EXPECT_EQ(events_, (std::vector{DictationEvent::cancel}));
  EXPECT_EQ(monitor_->processor().state().kind, Case::idle);
}

// Escape ends an activation and is kept from the application, also for a hot key made of a
// modifier alone; only the hot key's own events always pass.
TEST_F(HotkeyMonitorTest, EscapeDuringAHoldCancelsAndIsSwallowed) {
  monitor_->startMonitoring();
  EXPECT_TRUE(source_.grabbedKeys().empty());
  rightAltDown();
  EXPECT_EQ(source_.grabbedKeys(), std::vector{escapeGrab});
  after(1);
  EXPECT_EQ(keyDown(KEY_ESC, {ModifierFlag::rightAlt}), swallow);
  EXPECT_TRUE(source_.grabbedKeys().empty());
  EXPECT_EQ(keyUp(KEY_ESC, {ModifierFlag::rightAlt}), pass);
  EXPECT_EQ(rightAltUp(), pass);
  EXPECT_EQ(events_, (std::vector{DictationEvent::start, DictationEvent::cancel}));
  EXPECT_FALSE(monitor_->processor().isDirty());
}

TEST_F(HotkeyMonitorTest, EscapeDuringALockCancelsAndIsSwallowed) {
  monitor_->startMonitoring();
  lockWithDoubleTap();
  EXPECT_EQ(source_.grabbedKeys(), std::vector{escapeGrab});
  EXPECT_EQ(keyDown(KEY_ESC), swallow);
  EXPECT_EQ(keyUp(KEY_ESC), pass);
  EXPECT_EQ(events_, (std::vector{DictationEvent::cancel}));
  EXPECT_EQ(monitor_->processor().state().kind, Case::idle);
  EXPECT_FALSE(monitor_->processor().isDirty());
}

TEST_F(HotkeyMonitorTest, OwnSyntheticEventsPassUnseenDuringAHold) {
  monitor_->startMonitoring();
  rightAltDown();
  InputEvent paste{InputEventType::keyDown, KEY_V, {ModifierFlag::leftControl}};
  paste.isSynthetic = true;
  EXPECT_EQ(source_.deliver(paste), pass);
  paste.type = InputEventType::keyUp;
  EXPECT_EQ(source_.deliver(paste), pass);
  EXPECT_EQ(events_, (std::vector{DictationEvent::start}));
  EXPECT_EQ(monitor_->processor().state().kind, Case::pressAndHold);
  EXPECT_FALSE(monitor_->processor().isDirty());
}

TEST_F(HotkeyMonitorTest, AClickShortlyIntoAHoldIsAModifierClick) {
  monitor_->startMonitoring();
  rightAltDown();
  after(0.1);
  EXPECT_EQ(click(), pass);
  EXPECT_EQ(events_, (std::vector{DictationEvent::start, DictationEvent::discard}));
}

TEST_F(HotkeyMonitorTest, CaptureModeHandsEveryEventToTheSettingsPage) {
  monitor_->startMonitoring();
  std::vector<KeyEvent> captured;
  monitor_->onCaptureEvent = [&](const KeyEvent& event) { captured.push_back(event); };
  monitor_->setIsCapturingHotkey(true);

  EXPECT_EQ(rightAltDown(), pass);
  EXPECT_EQ(keyDown(KEY_K, {ModifierFlag::rightAlt}), pass);
  EXPECT_EQ(keyUp(KEY_K, {ModifierFlag::rightAlt}), pass);
  EXPECT_TRUE(events_.empty());
  const Modifiers rightOption{{Kind::option, Side::right}};
  EXPECT_EQ(captured, (std::vector<KeyEvent>{{std::nullopt, rightOption},
                                             {KeyboardKey::k, rightOption},
                                             {std::nullopt, rightOption}}));
}

TEST_F(HotkeyMonitorTest, SwitchingTheHotKeyOffEndsALockOnce) {
  monitor_->startMonitoring();
  lockWithDoubleTap();
  settings_.manager().setHotkeyEnabled(false);
  settle();
  EXPECT_EQ(events_, (std::vector{DictationEvent::stop}));
  EXPECT_EQ(monitor_->processor().state().kind, Case::idle);
  EXPECT_TRUE(monitor_->processor().isDirty());
  EXPECT_TRUE(logs_.logged("Hotkey disabled during an activation; ending the recording"));

  // Off, the hot key passes unrecognised.
  EXPECT_EQ(rightAltDown(), pass);
  EXPECT_EQ(events_.size(), 1u);
}

TEST_F(HotkeyMonitorTest, TheFirstPressAfterSwitchingTheHotKeyOnAgainStarts) {
  monitor_->startMonitoring();
  lockWithDoubleTap();
  settings_.manager().setHotkeyEnabled(false);
  settle();
  settings_.manager().setHotkeyEnabled(true);
  settle();
  events_.clear();

  rightAltDown();
  after(1);
  rightAltUp();

  EXPECT_EQ(events_, (std::vector{DictationEvent::start, DictationEvent::stop}));
}

TEST_F(HotkeyMonitorTest, SwitchingTheHotKeyOffAndOnInOneTurnKeepsALock) {
  monitor_->startMonitoring();
  lockWithDoubleTap();
  settings_.manager().setHotkeyEnabled(false);
  settings_.manager().setHotkeyEnabled(true);
  settle();
  EXPECT_EQ(monitor_->processor().state().kind, Case::doubleTapLock);

  rightAltDown();
  EXPECT_EQ(events_, (std::vector{DictationEvent::stop}));
}

TEST_F(HotkeyMonitorTest, SwitchingTheHotKeyOffWhileIdleSendsNothing) {
  monitor_->startMonitoring();
  settings_.manager().setHotkeyEnabled(false);
  settle();
  EXPECT_TRUE(events_.empty());
  EXPECT_FALSE(monitor_->processor().isDirty());
}

TEST_F(HotkeyMonitorTest, WakeResetsAHoldSilentlyAndRecreatesTheSource) {
  monitor_->startMonitoring();
  rightAltDown();
  sleepWake_.announceDidWake();
  EXPECT_EQ(events_, (std::vector{DictationEvent::start}));
  EXPECT_EQ(monitor_->processor().state(), HotKeyProcessor::State::idle());
  EXPECT_FALSE(monitor_->processor().isDirty());
  EXPECT_EQ(source_.stopCount(), 1);
  EXPECT_EQ(source_.startCount(), 2);
  EXPECT_TRUE(logs_.logged("Resetting hotkey state left active across sleep"));
  EXPECT_TRUE(logs_.logged("Event tap suspended (wake)"));
  EXPECT_TRUE(logs_.logged("Event tap started (wake)"));
}

TEST_F(HotkeyMonitorTest, ADisabledSourceIsEnabledAgainAtOnce) {
  monitor_->startMonitoring();
  source_.disable(platform::input::DisableReason::timeout);
  EXPECT_TRUE(source_.isEnabled());
  EXPECT_EQ(source_.enableCount(), 1);
  EXPECT_TRUE(logs_.logged("Event tap disabled (timeout); re-enabling"));
  source_.disable(platform::input::DisableReason::userInput);
  EXPECT_TRUE(logs_.logged("Event tap disabled (userInput); re-enabling"));
}

// The main thread was held up past the listener's limit while the hot key was released: the
// listener disabled itself with the release and its notice still queued for the main thread,
// behind a watchdog tick. Recreating the source at that tick would throw the release away and the
// recording would never end; a source that stays disabled is recreated a tick later.
struct DisableNotice {
  const char* name;
  bool arrives;
  int startsAfterTwoTicks;
};

void PrintTo(const DisableNotice& notice, std::ostream* out) { *out << notice.name; }

class HotkeyMonitorDisableNoticeTest : public HotkeyMonitorTest,
                                       public ::testing::WithParamInterface<DisableNotice> {};

TEST_P(HotkeyMonitorDisableNoticeTest, TheWatchdogLetsTheEventsQueuedBeforeTheNoticeArrive) {
  const DisableNotice notice = GetParam();
  monitor_->startMonitoring();
  rightAltDown();
  source_.disableWithNoticeOnItsWay();
  after(2);
  EXPECT_EQ(source_.startCount(), 1) << "recreated before the queued events came";
  if (notice.arrives) {
    source_.deliverHandedOn({InputEventType::flagsChanged, KEY_RIGHTALT, {}});
    source_.deliverDisableNotice();
    EXPECT_EQ(events_, (std::vector{DictationEvent::start, DictationEvent::stop}));
  }
  after(2);
  EXPECT_EQ(source_.startCount(), notice.startsAfterTwoTicks);
  EXPECT_TRUE(source_.isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Notices, HotkeyMonitorDisableNoticeTest,
                         ::testing::Values(DisableNotice{"NoticeArrives", true, 1},
                                           DisableNotice{"NoNoticeAndTheSourceStaysDisabled", false,
                                                         2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HotkeyMonitorTest, WatchdogRecreatesABrokenSource) {
  monitor_->startMonitoring();
  source_.breakConnection();
  after(2);
  EXPECT_TRUE(logs_.logged("Event tap found disabled; recreating"));
  EXPECT_TRUE(logs_.logged("Event tap started (watchdog_disabled)"));
  EXPECT_TRUE(source_.isActive());
}

TEST_F(HotkeyMonitorTest, TheWatchdogEndsWithTheMonitorsWaitsAndTicksNoMore) {
  monitor_->startMonitoring();
  monitor_->endWaits();
  platform::async::ThreadEventQueue::current()->drain();
  source_.breakConnection();
  after(2);
  EXPECT_FALSE(logs_.logged("Event tap found disabled; recreating"));
}

TEST_F(HotkeyMonitorTest, WatchdogRetriesASourceThatFailedToStart) {
  source_.setStartSucceeds(false);
  monitor_->startMonitoring();
  EXPECT_FALSE(monitor_->isTapActive());
  EXPECT_TRUE(logs_.logged("Failed to create event tap (start)"));
  source_.setStartSucceeds(true);
  after(2);
  EXPECT_TRUE(monitor_->isTapActive());
  EXPECT_TRUE(logs_.logged("Event tap started (watchdog)"));
}

TEST_F(HotkeyMonitorTest, LosingAndRegainingInputAccessStopsAndRestartsTheSource) {
  monitor_->startMonitoring();
  access_.setListenProblem(InputAccessProblem::inputDevicesNotReadable);
  after(2);
  EXPECT_FALSE(monitor_->isTapActive());
  EXPECT_FALSE(monitor_->inputMonitoringGranted());
  EXPECT_EQ(monitor_->listenProblem(), InputAccessProblem::inputDevicesNotReadable);
  EXPECT_TRUE(logs_.logged("Event tap suspended (permissions_revoked)"));

  access_.setListenProblem(InputAccessProblem::none);
  after(2);
  EXPECT_TRUE(monitor_->isTapActive());
  EXPECT_TRUE(logs_.logged("Event tap started (permissions_regained)"));
}

TEST_F(HotkeyMonitorTest, WithoutInputAccessNoSourceIsStarted) {
  access_.setListenProblem(InputAccessProblem::missingDisplayExtension);
  monitor_->startMonitoring();
  EXPECT_EQ(source_.startCount(), 0);
  EXPECT_TRUE(logs_.logged("Cannot start event tap (start): input monitoring not granted"));
}

TEST_F(HotkeyMonitorTest, WithoutSyntheticInputTheHotKeyStillListens) {
  access_.setInjectProblem(InputAccessProblem::uinputNotWritable);
  monitor_->startMonitoring();
  EXPECT_FALSE(monitor_->accessibilityGranted());
  EXPECT_TRUE(monitor_->isTapActive());
  EXPECT_EQ(monitor_->injectProblem(), InputAccessProblem::uinputNotWritable);
}

// A Wayland session without access to the input devices reads the hot key through XWayland:
// it works in X11 windows, so the source runs, but reading keys counts as not granted.
TEST_F(HotkeyMonitorTest, ThroughXWaylandTheHotKeyListensInX11WindowsAndTheLogSaysSo) {
  access_.setListenProblem(InputAccessProblem::x11WindowsOnly);
  monitor_->startMonitoring();
  EXPECT_TRUE(monitor_->isTapActive());
  EXPECT_FALSE(monitor_->inputMonitoringGranted());
  EXPECT_TRUE(monitor_->accessibilityGranted());
  EXPECT_TRUE(logs_.logged(
      "The hotkey is seen only while a window of an X11 application has the focus (start)"));
  rightAltDown();
  after(2);
  rightAltUp();
  EXPECT_EQ(events_, (std::vector{DictationEvent::start, DictationEvent::stop}));
  // The watchdog leaves it running: XWayland's road is no lost access.
  after(2);
  EXPECT_TRUE(monitor_->isTapActive());
  EXPECT_EQ(source_.startCount(), 1);
}

TEST_F(HotkeyMonitorTest, PastingThroughXWaylandIsSaidToReachX11WindowsOnly) {
  access_.setListenProblem(InputAccessProblem::x11WindowsOnly);
  access_.setInjectProblem(InputAccessProblem::x11WindowsOnly);
  monitor_->startMonitoring();
  EXPECT_FALSE(monitor_->accessibilityGranted());
  EXPECT_TRUE(logs_.logged(
      "Transcripts can be pasted only while a window of an X11 application has the focus "
      "(start)"));
  EXPECT_FALSE(logs_.logged("Accessibility not granted; transcripts cannot be pasted (start)"));
}

TEST_F(HotkeyMonitorTest, ResetAfterAHoldIgnoresTheKeyStillDown) {
  monitor_->startMonitoring();
  rightAltDown();
  monitor_->resetHotkeyState();
  EXPECT_TRUE(monitor_->processor().isDirty());
  EXPECT_TRUE(source_.grabbedKeys().empty());
  rightAltUp();
  EXPECT_EQ(events_, (std::vector{DictationEvent::start}));
}

TEST_F(HotkeyMonitorTest, ResetOfALockLeavesTheProcessorClean) {
  monitor_->startMonitoring();
  lockWithDoubleTap();
  monitor_->resetHotkeyState();
  EXPECT_EQ(monitor_->processor().state().kind, Case::idle);
  EXPECT_FALSE(monitor_->processor().isDirty());
  EXPECT_TRUE(events_.empty());
}

TEST_F(HotkeyMonitorTest, AHotKeyThatNeedsFnIsUnavailableWhereTheFnKeyIsNotSeen) {
  struct Case {
    FnKeyReach reach;
    const char* why;
  };
  const Case cases[] = {
      {FnKeyReach::withheldByTheXServer, "the X server does not pass on to applications"},
      {FnKeyReach::noKeyboardReportsIt, "none of the connected keyboards reports"}};
  monitor_->startMonitoring();
  for (const Case& c : cases) {
    source_.setFnKeyReach(c.reach);
    settings_.manager().setHotkey({KeyboardKey::f5, {{Kind::fn, Side::either}}});
    const std::string reason = "The hotkey Fn+F5 uses the fn key, which " + std::string(c.why) +
                               ". Choose another hotkey.";
    EXPECT_EQ(monitor_->hotkeyUnavailableReason(), reason);
    EXPECT_TRUE(source_.grabbedKeys().empty()) << c.why;
    const auto records = logs_.records();
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [&](const auto& record) {
      return record.level == platform::log::Level::error &&
             record.message == "Hotkey cannot trigger: " + reason;
    })) << c.why;
    EXPECT_EQ(keyDown(KEY_F5), pass);
    EXPECT_TRUE(events_.empty()) << c.why;
    settings_.manager().setHotkey(HotKey::defaultHotKey());
  }
}

TEST_F(HotkeyMonitorTest, AHotKeyWithoutFnIsAvailableWhereverTheFnKeyIsNotSeen) {
  settings_.manager().setHotkey({KeyboardKey::f5, {{Kind::control, Side::either}}});
  monitor_->startMonitoring();
  EXPECT_EQ(monitor_->hotkeyUnavailableReason(), std::nullopt);
}

// Without an X server the kernel's devices are read; a keyboard there may report the fn key.
class HotkeyMonitorFnKeyTest : public HotkeyMonitorTest {
 protected:
  void SetUp() override {
    source_.setCanSwallow(false);
    source_.setFnKeyReach(FnKeyReach::reported);
    HotkeyMonitorTest::SetUp();
  }
  Verdict fnDown(ModifierFlags others = {}) {
    others.insert(ModifierFlag::fn);
    return flags(KEY_FN, others);
  }
  Verdict fnUp(ModifierFlags others = {}) { return flags(KEY_FN, others); }
};

TEST_F(HotkeyMonitorFnKeyTest, TheFnKeyIsTrackedByItsOwnPressesAndReleases) {
  monitor_->startMonitoring();
  EXPECT_FALSE(monitor_->isFnPressed());
  fnDown();
  EXPECT_TRUE(monitor_->isFnPressed());
  // Our own events never touch it.
  InputEvent own{InputEventType::flagsChanged, KEY_FN, {}};
  own.isSynthetic = true;
  source_.deliver(own);
  EXPECT_TRUE(monitor_->isFnPressed());
  fnUp();
  EXPECT_FALSE(monitor_->isFnPressed());
}

TEST_F(HotkeyMonitorFnKeyTest, AKeyCarriesFnOnlyWhileTheFnKeyIsDown) {
  monitor_->startMonitoring();
  std::vector<KeyEvent> captured;
  monitor_->onCaptureEvent = [&](const KeyEvent& event) { captured.push_back(event); };
  monitor_->setIsCapturingHotkey(true);

  // A flag word that says fn while the fn key's own press was never seen does not count.
  keyDown(KEY_RIGHT, {ModifierFlag::fn});
  fnDown();
  keyDown(KEY_RIGHT, {ModifierFlag::fn});
  fnUp();
  keyDown(KEY_RIGHT);
  const Modifiers fn{{Kind::fn, Side::either}};
  EXPECT_EQ(captured, (std::vector<KeyEvent>{{KeyboardKey::rightArrow, {}},
                                             {std::nullopt, fn},
                                             {KeyboardKey::rightArrow, fn},
                                             {std::nullopt, {}},
                                             {KeyboardKey::rightArrow, {}}}));
}

TEST_F(HotkeyMonitorFnKeyTest, AHotKeyThatNeedsFnStartsAndStopsADictation) {
  const ModifierFlags fn{ModifierFlag::fn};
  const InputEvent fnDown{InputEventType::flagsChanged, KEY_FN, fn};
  const InputEvent fnUp{InputEventType::flagsChanged, KEY_FN, {}};
  const InputEvent f5Down{InputEventType::keyDown, KEY_F5, fn};
  const InputEvent f5Up{InputEventType::keyUp, KEY_F5, fn};
  struct Case {
    const char* name;
    HotKey hotkey;
    // Held for a second after the first event.
    std::vector<InputEvent> pressed;
    std::vector<InputEvent> released;
  };
  const Case cases[] = {
      {"fn alone", HotKey{std::nullopt, Modifiers{{Kind::fn, Side::either}}}, {fnDown}, {fnUp}},
      {"fn and F5",
       HotKey{KeyboardKey::f5, Modifiers{{Kind::fn, Side::either}}},
       {fnDown, f5Down},
       {f5Up, fnUp}},
  };
  monitor_->startMonitoring();
  for (const Case& c : cases) {
    settings_.manager().setHotkey(c.hotkey);
    events_.clear();
    EXPECT_EQ(monitor_->hotkeyUnavailableReason(), std::nullopt) << c.name;
    for (const InputEvent& event : c.pressed) source_.deliver(event);
    after(1);
    for (const InputEvent& event : c.released) source_.deliver(event);
    EXPECT_EQ(events_, (std::vector{DictationEvent::start, DictationEvent::stop})) << c.name;
    after(1);
  }
}

// Beside an X server the fn key is read from the devices; the X server can grab the key only
// without fn, which would take it from every window whenever it is pressed.
TEST_F(HotkeyMonitorFnKeyTest, AHotKeyThatNeedsFnIsNeverGrabbed) {
  source_.setCanSwallow(true);
  settings_.manager().setHotkey({KeyboardKey::f5, {{Kind::fn, Side::either}}});
  monitor_->startMonitoring();
  EXPECT_EQ(monitor_->hotkeyUnavailableReason(), std::nullopt);
  EXPECT_TRUE(source_.grabbedKeys().empty());
  settings_.manager().setHotkey({KeyboardKey::f5, {{Kind::control, Side::right}}});
  EXPECT_EQ(source_.grabbedKeys(),
            (std::vector{KeyGrab{KEY_F5, {ModifierFlag::rightControl}, false}}));
}

TEST_F(HotkeyMonitorFnKeyTest, AKeyWithoutFnIsNotTheFnHotKey) {
  settings_.manager().setHotkey({KeyboardKey::f5, {{Kind::fn, Side::either}}});
  monitor_->startMonitoring();
  keyDown(KEY_F5);
  after(1);
  keyUp(KEY_F5);
  EXPECT_TRUE(events_.empty());
}

TEST_F(HotkeyMonitorTest, AChangedHotKeyChangesTheGrab) {
  monitor_->startMonitoring();
  settings_.manager().setHotkey({KeyboardKey::f5, {{Kind::control, Side::right}}});
  EXPECT_EQ(source_.grabbedKeys(),
            (std::vector{KeyGrab{KEY_F5, {ModifierFlag::rightControl}, false}}));
  settings_.manager().setHotkey(HotKey::defaultHotKey());
  EXPECT_TRUE(source_.grabbedKeys().empty());
}

}  // namespace
}  // namespace sayl
