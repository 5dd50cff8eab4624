#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/common/transcription_language_hint.h"
#include "app/dictation/dictation_coordinator.h"
#include "app/dictation/testing/coordinator_doubles.h"
#include "app/history/history_container.h"
#include "app/history/history_manager.h"
#include "app/recording/testing/recording_controller_fixture.h"
#include "app/settings/settings_manager.h"
#include "app/text/hotkey_monitor.h"
#include "app/text/text_cleanup_manager.h"
#include "platform/async/testing/virtual_time.h"
#include "platform/desktop/testing/fake_alert_sound.h"
#include "platform/desktop/testing/fake_microphone_permission.h"
#include "platform/desktop/testing/fake_workspace.h"
#include "platform/input/testing/fake_input_access_probe.h"
#include "platform/input/testing/fake_key_event_source.h"
#include "platform/input/testing/fake_keyboard_layout.h"

namespace sayl::testing {

// A coordinator over the real recording controller (on a fake recorder and transcription
// service), the real settings, hot-key monitor, cleanup and history (in memory), and doubles of
// the sound player, the paste service, the model manager, the indicator window and the desktop,
// all on one virtual clock. Sounds play (the coordinator is told it runs under a test only when
// `runningTests` is set) so tests can see them. A model is selected and downloaded, the microphone
// allowed and an application is in front.
class CoordinatorFixture : public RecordingControllerFixture {
 protected:
  static constexpr DictationCoordinator::ProcessID frontmostPid = 4242;

  void SetUp() override {
    RecordingControllerFixture::SetUp();
    makeController();
    models.select("parakeet-tdt-0.6b-v2");
    microphone.setPermission(platform::desktop::RecordPermission::granted);
    workspace.addApplication({frontmostPid, "editor", "Editor"});
    workspace.setFrontmost(frontmostPid);
  }

  void TearDown() override {
    if (sounds.audibleDurationGate) sounds.audibleDurationGate->trySet();
    RecordingControllerFixture::TearDown();
    coordinator.reset();
    platform::async::testing::settle();
  }

  DictationCoordinator::Platform coordinatorPlatform() {
    return DictationCoordinator::Platform{
        .workspace = workspace,
        .alertSound = alert,
        .microphonePermission = microphone,
        .continuousClock = clock,
        .suspendingClock = clock,
        .makeOverlayWindow =
            [this](DictationCoordinator&, SettingsManager&) {
              ++windowsMade;
              return std::make_unique<FakeInvisibleWindow>(follows);
            },
        .temporaryFolder = temporaryFolder(),
        .applicationSupport = applicationSupport(),
        .recentDictationsEnabled = [this] { return keepRecentDictations; },
        .isRunningTests = runningTests,
    };
  }

  // Builds the coordinator; `start` also runs startCoordinator.
  DictationCoordinator& makeCoordinator(bool start = true) {
    coordinator = std::make_unique<DictationCoordinator>(
        DictationCoordinator::Collaborators{
            .recordingController = *controller,
            .modelManager = models,
            .textCleanupManager = cleanup,
            .historyManager = history,
            .settings = settings,
            .hotkeyMonitor = hotkeys,
            .pasteService = paste,
            .soundPlayer = sounds,
            .modelContainer = *container,
            .timeouts = DictationCoordinator::applicationTimeouts(),
        },
        coordinatorPlatform());
    if (start) {
      coordinator->startCoordinator();
      platform::async::testing::settle();
    }
    return *coordinator;
  }

  // Delivers events and lets them run as far as they can without time passing.
  void send(std::initializer_list<DictationEvent> events) {
    for (const auto event : events) coordinator->handleDictationEvent(event);
    platform::async::testing::settle();
  }

  void after(double secondsToPass) {
    platform::async::testing::advanceAndSettle(clock, platform::clock::seconds(secondsToPass));
  }

  bool logged(const std::string& message) const { return logCount(message) > 0; }

  SettingsManager settings{defaults};
  TranscriptionLanguageHint languageHint{[] { return std::string("en"); }};
  TextCleanupManager cleanup{defaults, languageHint};
  HistoryManager history{defaults};
  std::unique_ptr<HistoryContainer> container = HistoryContainer::openInMemory();
  platform::input::testing::FakeKeyEventSource keySource;
  platform::input::testing::FakeKeyboardLayout keyboardLayout;
  platform::input::testing::FakeInputAccessProbe inputAccess;
  HotkeyMonitor hotkeys{
      settings, HotkeyMonitor::Platform{keySource, keyboardLayout, inputAccess, sleepWake, clock}};
  FakeDictationModelSource models;
  FakeFeedbackSounds sounds;
  FakeTranscriptOutput paste;
  platform::desktop::testing::FakeWorkspace workspace;
  platform::desktop::testing::FakeAlertSound alert;
  platform::desktop::testing::FakeMicrophonePermission microphone;
  std::vector<bool> follows;
  int windowsMade = 0;
  bool keepRecentDictations = false;
  // What the coordinator is told about running under a test harness.
  bool runningTests = false;
  std::unique_ptr<DictationCoordinator> coordinator;
};

}  // namespace sayl::testing
