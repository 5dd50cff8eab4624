#include "app/ui/settings/permissions_page_model.h"

#include <QSignalSpy>

#include <memory>

#include <gtest/gtest.h>

#include "app/dictation/permissions_manager.h"
#include "app/settings/testing/temporary_settings.h"
#include "app/text/hotkey_monitor.h"
#include "platform/clock/virtual_clock.h"
#include "platform/desktop/testing/fake_microphone_permission.h"
#include "platform/desktop/testing/fake_sleep_wake_notifier.h"
#include "platform/input/testing/fake_input_access_probe.h"
#include "platform/input/testing/fake_key_event_source.h"
#include "platform/input/testing/fake_keyboard_layout.h"
#include "platform/log/capture_sink.h"

namespace sayl {
namespace permissions_page_model_test {

using platform::desktop::RecordPermission;
using platform::input::InputAccessProblem;

class PermissionsPageModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    monitor_ = std::make_unique<HotkeyMonitor>(
        settings_.manager(),
        HotkeyMonitor::Platform{source_, layout_, access_, sleepWake_, clock_});
    manager_ = std::make_unique<PermissionsManager>(*monitor_, microphone_);
    page_.setPermissionsObject(manager_.get());
    page_.setMonitorObject(monitor_.get());
  }

  void TearDown() override {
    page_.setPermissionsObject(nullptr);
    page_.setMonitorObject(nullptr);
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
  PermissionsPageModel page_;
};

TEST_F(PermissionsPageModelTest, ShowingThePageReadsTheMicrophoneAgain) {
  microphone_.setPermission(RecordPermission::granted);
  EXPECT_FALSE(page_.microphoneGranted());
  QSignalSpy redraws(&page_, &PermissionsPageModel::statusChanged);
  page_.pageShown();
  EXPECT_TRUE(page_.microphoneGranted());
  EXPECT_EQ(redraws.count(), 1);
}

TEST_F(PermissionsPageModelTest, EnableReadsAgainAndAdvisesOnlyWhatIsStillMissing) {
  const struct {
    const char* name;
    RecordPermission before;
    RecordPermission after;
    bool advised;
  } cases[] = {
      {"undetermined, then granted", RecordPermission::undetermined, RecordPermission::granted,
       false},
      {"undetermined, still unknown", RecordPermission::undetermined,
       RecordPermission::undetermined, true},
      {"denied", RecordPermission::denied, RecordPermission::granted, true},
  };
  for (const auto& c : cases) {
    microphone_.setPermission(c.before);
    manager_->refresh();
    microphone_.setPermission(c.after);
    QSignalSpy advice(&page_, &PermissionsPageModel::guidanceShown);
    page_.requestMicrophone();
    EXPECT_EQ(advice.count(), c.advised ? 1 : 0) << c.name;
    if (c.advised) {
      EXPECT_EQ(advice.at(0).at(0).toString().toStdString(), manager_->privacyGuidance()) << c.name;
    }
  }
}

// The microphone row says why there is no microphone: none listed, or no sound server at all.
TEST_F(PermissionsPageModelTest, TheMicrophoneRowSaysWhetherTheMicrophoneOrTheServerIsMissing) {
  const struct {
    RecordPermission permission;
    bool reachable;
    const char* problem;
  } cases[] = {
      {RecordPermission::granted, true, ""},
      {RecordPermission::undetermined, true, ""},
      {RecordPermission::denied, true,
       "No microphone found. Connect one, or check that it is not switched off in your sound "
       "settings."},
      {RecordPermission::denied, false,
       "No sound server: Sayl cannot reach PipeWire or PulseAudio. Start it, then start Sayl "
       "again."},
  };
  for (const auto& c : cases) {
    microphone_.setPermission(c.permission);
    microphone_.setSoundServerReachable(c.reachable);
    page_.pageShown();
    EXPECT_EQ(page_.microphoneProblem().toStdString(), c.problem);
  }
}

TEST_F(PermissionsPageModelTest, KeyPermissionsFollowTheMonitorAndAdviseWhenMissing) {
  access_.setInjectProblem(InputAccessProblem::missingDisplayExtension);
  access_.setListenProblem(InputAccessProblem::missingDisplayExtension);
  QSignalSpy advice(&page_, &PermissionsPageModel::guidanceShown);
  page_.requestAccessibility();
  EXPECT_FALSE(page_.accessibilityGranted());
  ASSERT_EQ(advice.count(), 1);
  page_.requestInputMonitoring();
  EXPECT_FALSE(page_.inputMonitoringGranted());
  ASSERT_EQ(advice.count(), 2);
  EXPECT_NE(advice.at(0).at(0).toString(), advice.at(1).at(0).toString());

  // Granted by the time the user asks: no advice, and the rows turn.
  access_.setInjectProblem(InputAccessProblem::none);
  access_.setListenProblem(InputAccessProblem::none);
  QSignalSpy redraws(&page_, &PermissionsPageModel::statusChanged);
  page_.requestAccessibility();
  page_.requestInputMonitoring();
  EXPECT_TRUE(page_.accessibilityGranted());
  EXPECT_TRUE(page_.inputMonitoringGranted());
  EXPECT_EQ(advice.count(), 2);
  EXPECT_GE(redraws.count(), 2);
}

}  // namespace permissions_page_model_test
}  // namespace sayl
