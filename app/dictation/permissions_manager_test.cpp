#include "app/dictation/permissions_manager.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/common/testing/finished_task.h"
#include "app/dictation/microphone_access.h"
#include "app/settings/settings_manager.h"
#include "app/settings/testing/temporary_settings.h"
#include "app/text/hotkey_monitor.h"
#include "platform/async/detached_task.h"
#include "platform/clock/virtual_clock.h"
#include "platform/desktop/testing/fake_microphone_permission.h"
#include "platform/desktop/testing/fake_sleep_wake_notifier.h"
#include "platform/input/testing/fake_input_access_probe.h"
#include "platform/input/testing/fake_key_event_source.h"
#include "platform/input/testing/fake_keyboard_layout.h"
#include "platform/log/capture_sink.h"
#include "platform/store/user_defaults.h"

namespace sayl {
namespace {

using platform::desktop::RecordPermission;
using platform::input::InputAccessProblem;
using Status = PermissionsManager::Status;

class PermissionsManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    monitor_ = std::make_unique<HotkeyMonitor>(
        settings_.manager(),
        HotkeyMonitor::Platform{source_, layout_, access_, sleepWake_, clock_});
    manager_ = std::make_unique<PermissionsManager>(*monitor_, microphone_);
    QObject::connect(manager_.get(), &PermissionsManager::microphoneChanged,
                     [this] { ++microphoneSignals_; });
    QObject::connect(manager_.get(), &PermissionsManager::allGrantedChanged,
                     [this] { ++allGrantedSignals_; });
  }

  void TearDown() override {
    manager_.reset();
    monitor_.reset();
  }

  platform::log::ScopedCaptureSink logs_;
  testing::TemporarySettings settings_;
  platform::input::testing::FakeKeyEventSource source_;
  platform::input::testing::FakeKeyboardLayout layout_;
  platform::input::testing::FakeInputAccessProbe access_;
  platform::desktop::testing::FakeSleepWakeNotifier sleepWake_;
  platform::desktop::testing::FakeMicrophonePermission microphone_;
  platform::clock::VirtualClock clock_;
  std::unique_ptr<HotkeyMonitor> monitor_;
  std::unique_ptr<PermissionsManager> manager_;
  int microphoneSignals_ = 0;
  int allGrantedSignals_ = 0;
};

TEST_F(PermissionsManagerTest, RefreshMapsTheRecordPermissionAndNotifiesOnlyChanges) {
  EXPECT_EQ(manager_->microphone(), Status::undetermined);
  manager_->refresh();
  EXPECT_EQ(microphoneSignals_, 0);

  const std::pair<RecordPermission, Status> steps[] = {
      {RecordPermission::granted, Status::granted},
      {RecordPermission::granted, Status::granted},
      {RecordPermission::denied, Status::denied},
      {RecordPermission::undetermined, Status::undetermined},
  };
  for (const auto& [permission, status] : steps) {
    microphone_.setPermission(permission);
    manager_->refresh();
    EXPECT_EQ(manager_->microphone(), status);
  }
  EXPECT_EQ(microphoneSignals_, 3);
}

// A sound server that cannot be reached lists no microphone either: the manager tells the two
// apart, and hears of the server's going even where the microphone was already missing.
TEST_F(PermissionsManagerTest, NoSoundServerIsToldApartFromNoMicrophone) {
  const struct {
    RecordPermission permission;
    bool reachable;
    int notices;
    const char* guidanceMentions;
    const char* guidanceNever;
  } steps[] = {
      {RecordPermission::denied, true, 1, "Check that one is connected", "could not reach"},
      {RecordPermission::denied, false, 2, "could not reach the sound server", "is connected"},
      {RecordPermission::denied, false, 2, "start it again", "is connected"},
      {RecordPermission::granted, true, 3, "can record", "sound server"},
  };
  for (const auto& step : steps) {
    microphone_.setPermission(step.permission);
    microphone_.setSoundServerReachable(step.reachable);
    manager_->refresh();
    EXPECT_EQ(manager_->soundServerReachable(), step.reachable);
    EXPECT_EQ(microphoneSignals_, step.notices);
    manager_->openPrivacySettings(PermissionsManager::microphoneAnchor);
    EXPECT_NE(manager_->privacyGuidance().find(step.guidanceMentions), std::string::npos)
        << manager_->privacyGuidance();
    EXPECT_EQ(manager_->privacyGuidance().find(step.guidanceNever), std::string::npos)
        << manager_->privacyGuidance();
  }
}

TEST_F(PermissionsManagerTest, AllGrantedNeedsAllThree) {
  microphone_.setPermission(RecordPermission::granted);
  manager_->refresh();
  EXPECT_FALSE(manager_->allGranted());  // the monitor has not checked yet

  access_.setListenProblem(InputAccessProblem::inputDevicesNotReadable);
  monitor_->startMonitoring();
  EXPECT_TRUE(monitor_->accessibilityGranted());
  EXPECT_FALSE(manager_->allGranted());

  access_.setListenProblem(InputAccessProblem::none);
  monitor_->promptForAccessibility();
  EXPECT_TRUE(manager_->allGranted());
  EXPECT_EQ(allGrantedSignals_, 3);  // microphone, accessibility, input monitoring

  access_.setInjectProblem(InputAccessProblem::uinputNotWritable);
  monitor_->promptForAccessibility();
  EXPECT_FALSE(manager_->allGranted());
}

struct GuidanceCase {
  const char* name;
  std::string_view anchor;
  InputAccessProblem listenProblem;
  InputAccessProblem injectProblem;
  std::vector<std::string> mentions;
  // A claim the guidance must not make.
  const char* never = nullptr;

  friend void PrintTo(const GuidanceCase& c, std::ostream* out) { *out << c.name; }
};

class PrivacyGuidanceTest : public PermissionsManagerTest,
                            public ::testing::WithParamInterface<GuidanceCase> {};

TEST_P(PrivacyGuidanceTest, SaysWhatTheUserCanDoInstead) {
  const GuidanceCase& c = GetParam();
  access_.setListenProblem(c.listenProblem);
  access_.setInjectProblem(c.injectProblem);
  monitor_->startMonitoring();
  int shown = 0;
  QObject::connect(manager_.get(), &PermissionsManager::privacyGuidanceChanged, [&] { ++shown; });

  manager_->openPrivacySettings(c.anchor);
  EXPECT_EQ(shown, 1);
  for (const std::string& mention : c.mentions) {
    EXPECT_NE(manager_->privacyGuidance().find(mention), std::string::npos)
        << manager_->privacyGuidance();
  }
  if (c.never != nullptr) {
    EXPECT_EQ(manager_->privacyGuidance().find(c.never), std::string::npos)
        << manager_->privacyGuidance();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrivacyGuidanceTest,
    ::testing::Values(
        GuidanceCase{"InputGroupForKeyboardDevices",
                     PermissionsManager::inputMonitoringAnchor,
                     InputAccessProblem::inputDevicesNotReadable,
                     InputAccessProblem::none,
                     {"usermod -aG input"}},
        GuidanceCase{"XInputMissing",
                     PermissionsManager::inputMonitoringAnchor,
                     InputAccessProblem::missingDisplayExtension,
                     InputAccessProblem::none,
                     {"XInput 2"}},
        GuidanceCase{"UinputNotWritable",
                     PermissionsManager::accessibilityAnchor,
                     InputAccessProblem::none,
                     InputAccessProblem::uinputNotWritable,
                     {"/dev/uinput"}},
        GuidanceCase{"XTestMissing",
                     PermissionsManager::accessibilityAnchor,
                     InputAccessProblem::none,
                     InputAccessProblem::missingDisplayExtension,
                     {"XTEST"}},
        GuidanceCase{"AccessibilityGranted",
                     PermissionsManager::accessibilityAnchor,
                     InputAccessProblem::none,
                     InputAccessProblem::none,
                     {"can paste and type"}},
        GuidanceCase{"Microphone",
                     PermissionsManager::microphoneAnchor,
                     InputAccessProblem::none,
                     InputAccessProblem::none,
                     {"could not open a microphone"}},
        GuidanceCase{"HotkeyInEveryApplication",
                     PermissionsManager::inputMonitoringAnchor,
                     InputAccessProblem::none,
                     InputAccessProblem::none,
                     {"Sayl can see the hotkey in every application."}},
        GuidanceCase{"HotkeyThroughXWaylandOnlyInX11Windows",
                     PermissionsManager::inputMonitoringAnchor,
                     InputAccessProblem::x11WindowsOnly,
                     InputAccessProblem::none,
                     {"Sayl sees the hotkey only while a window of an X11 application has the "
                      "focus",
                      "add your user to the \"input\" group (sudo usermod -aG input $USER), then "
                      "log out and back in."},
                     "Sayl can see the hotkey in every application."},
        GuidanceCase{"PasteThroughXWaylandOnlyInX11Windows",
                     PermissionsManager::accessibilityAnchor,
                     InputAccessProblem::none,
                     InputAccessProblem::x11WindowsOnly,
                     {"Sayl can paste and type only while a window of an X11 application has "
                      "the focus",
                      "load the uinput module (sudo modprobe uinput) and give your user write "
                      "access to /dev/uinput"},
                     "Sayl can paste and type into other applications."}),
    [](const ::testing::TestParamInfo<GuidanceCase>& info) { return info.param.name; });

TEST_F(PermissionsManagerTest, AnUnknownAnchorShowsNothing) {
  int shown = 0;
  QObject::connect(manager_.get(), &PermissionsManager::privacyGuidanceChanged, [&] { ++shown; });
  manager_->openPrivacySettings("Privacy_Camera");
  manager_->openPrivacySettings("");
  EXPECT_EQ(shown, 0);
  EXPECT_TRUE(manager_->privacyGuidance().empty());
}

TEST(RequestMicrophoneAccessTest, AnswersFromTheRecordPermission) {
  const std::pair<RecordPermission, bool> cases[] = {
      {RecordPermission::granted, true},
      {RecordPermission::denied, false},
      {RecordPermission::undetermined, false},
  };
  for (const auto& [permission, allowed] : cases) {
    platform::desktop::testing::FakeMicrophonePermission microphone;
    microphone.setPermission(permission);
    const auto task = platform::async::DetachedTask<bool>::start(
        [&microphone] { return requestMicrophoneAccess(microphone); });
    EXPECT_EQ(testing::valueOf(task), allowed);
    // Granted and denied are answered from one reading.
    EXPECT_EQ(microphone.reads(), permission == RecordPermission::undetermined ? 2 : 1);
  }
}

}  // namespace
}  // namespace sayl
