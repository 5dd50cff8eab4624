#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/transcription_language_hint.h"
#include "app/dictation/invisible_window.h"
#include "app/dictation/software_updater.h"
#include "app/recording/testing/fake_recorder_control.h"
#include "app/recording/testing/fake_transcription_service.h"
#include "app/recording/testing/recording_controller_fixture.h"
#include "app/shell/app_dependencies.h"
#include "platform/audio/testing/fake_audio_system.h"
#include "platform/clock/virtual_clock.h"
#include "platform/desktop/appearance.h"
#include "platform/desktop/testing/fake_accessibility.h"
#include "platform/desktop/testing/fake_alert_sound.h"
#include "platform/desktop/testing/fake_microphone_permission.h"
#include "platform/desktop/testing/fake_pasteboard.h"
#include "platform/desktop/testing/fake_sleep_wake_notifier.h"
#include "platform/desktop/testing/fake_workspace.h"
#include "platform/input/testing/fake_input_access_probe.h"
#include "platform/input/testing/fake_key_event_source.h"
#include "platform/input/testing/fake_keyboard_layout.h"
#include "platform/input/testing/fake_synthetic_keyboard.h"
#include "platform/store/key_value_store.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/temporary_folder.h"

namespace sayl::testing {

// Records every scheme forced on it.
class RecordedAppearance final : public platform::desktop::ApplicationAppearance {
 public:
  void setForcedScheme(std::optional<platform::desktop::ColorScheme> scheme) override {
    forced_ = scheme;
    ++applications;
  }
  std::optional<platform::desktop::ColorScheme> forcedScheme() const override { return forced_; }
  platform::desktop::ColorScheme effectiveScheme() const override {
    return forced_.value_or(platform::desktop::ColorScheme::light);
  }

  int applications = 0;

 private:
  std::optional<platform::desktop::ColorScheme> forced_;
};

// An update machinery that counts its starts and checks; a check is possible as the test says.
class RecordedUpdater final : public SoftwareUpdater {
 public:
  void start() override { ++starts; }
  bool checksByItself() const override { return true; }
  bool canCheckForUpdates() const override { return canCheck; }
  void observeCanCheckForUpdates(CanCheckObserver observer) override {
    observer(canCheck);
    observers.push_back(std::move(observer));
  }
  bool automaticallyChecksForUpdates() const override { return false; }
  void setAutomaticallyChecksForUpdates(bool) override {}
  void checkForUpdates() override { ++checks; }

  void setCanCheck(bool value) {
    canCheck = value;
    for (const auto& observer : observers) observer(value);
  }

  bool canCheck = false;
  int starts = 0;
  int checks = 0;
  std::vector<CanCheckObserver> observers;
};

class CountedIndicatorWindow final : public InvisibleWindow {
 public:
  void setFollowsMouse(bool) override {}
};

// The graph's platform over doubles, in a private folder and on a virtual clock; the doubles stay
// reachable through the raw pointers once the platform was handed over.
class AppTestPlatform {
 public:
  AppTestPlatform() {
    std::filesystem::create_directories(temporaryFolder());
    cacheHome.keep("XDG_CACHE_HOME");
  }

  std::filesystem::path applicationSupport() const { return root / "data"; }
  // Outside the application's data folder, as the speech engine's own folder is.
  std::filesystem::path corvaneModelsDirectory() const { return root / "Corvane" / "Models"; }
  std::filesystem::path larkspurModelsDirectory() const { return root / "Larkspur" / "Models"; }
  std::filesystem::path cachesFolder() const { return root / "caches"; }
  std::filesystem::path temporaryFolder() const { return root / "tmp"; }

  AppPlatform make(bool isRunningTests) {
    AppPlatform platform;
    platform.isRunningTests = isRunningTests;
    platform.applicationSupport = applicationSupport();
    platform.corvaneModelsDirectory = corvaneModelsDirectory();
    platform.larkspurModelsDirectory = larkspurModelsDirectory();
    platform.cachesFolder = cachesFolder();
    platform.temporaryFolder = temporaryFolder();
    platform.cataloguePath = SAYL_MODEL_CATALOGUE;
    platform.soundsFolder = SAYL_SOUNDS_FOLDER;
    platform.defaults = &defaults;
    platform.keyValueStore = &keyValueStore;
    platform.languageHint = &languageHint;
    platform.continuousClock = &clock;
    platform.suspendingClock = &clock;

    auto workspaceDouble = std::make_unique<platform::desktop::testing::FakeWorkspace>();
    auto pasteboardDouble = std::make_unique<platform::desktop::testing::FakePasteboard>();
    workspace = workspaceDouble.get();
    pasteboard = pasteboardDouble.get();
    platform.desktop.workspace = std::move(workspaceDouble);
    platform.desktop.pasteboard = std::move(pasteboardDouble);
    platform.desktop.accessibility =
        std::make_unique<platform::desktop::testing::FakeAccessibility>();
    platform.desktop.sleepWake =
        std::make_unique<platform::desktop::testing::FakeSleepWakeNotifier>();
    platform.desktop.alertSound = std::make_unique<platform::desktop::testing::FakeAlertSound>();

    auto sourceDouble = std::make_unique<platform::input::testing::FakeKeyEventSource>();
    keySource = sourceDouble.get();
    platform.input.source = std::move(sourceDouble);
    platform.input.keyboard = std::make_unique<platform::input::testing::FakeSyntheticKeyboard>();
    platform.input.layout = std::make_unique<platform::input::testing::FakeKeyboardLayout>();
    platform.input.access = std::make_unique<platform::input::testing::FakeInputAccessProbe>();
    auto liveSourceDouble = std::make_unique<platform::input::testing::FakeKeyEventSource>();
    liveTypingSource = liveSourceDouble.get();
    platform.liveTypingSource = std::move(liveSourceDouble);

    platform.audio = std::make_unique<platform::audio::testing::FakeAudioSystem>();
    auto microphoneDouble =
        std::make_unique<platform::desktop::testing::FakeMicrophonePermission>();
    microphoneDouble->setPermission(platform::desktop::RecordPermission::granted);
    microphone = microphoneDouble.get();
    platform.microphonePermission = std::move(microphoneDouble);
    auto appearanceDouble = std::make_unique<RecordedAppearance>();
    appearance = appearanceDouble.get();
    platform.appearance = std::move(appearanceDouble);
    platform.wedgeRecovery = std::make_unique<RecordedWedgeRecovery>();

    platform.makeRecorder = [this] {
      auto made = std::make_unique<FakeRecorderControl>(temporaryFolder(), clock);
      recorder = made.get();
      madeInOrder.push_back("recorder");
      return made;
    };
    platform.makeTranscriptionService = [this] {
      auto made = std::make_unique<FakeTranscriptionService>();
      service = made.get();
      madeInOrder.push_back("transcriptionService");
      return made;
    };
    platform.makeUpdater = [this] {
      updater = std::make_shared<RecordedUpdater>();
      madeInOrder.push_back("updater");
      microphoneReadsAtUpdater = microphone->reads();
      return updater;
    };
    platform.makeOverlayWindow = [this](DictationCoordinator&, SettingsManager&) {
      ++indicatorWindowsMade;
      return std::make_unique<CountedIndicatorWindow>();
    };
    platform.recentDictationsEnabled = [] { return false; };
    return platform;
  }

  platform::testing::TemporaryFolder root;
  // The graph points XDG_CACHE_HOME at the caches folder for the whole process. It goes back with
  // the folder: Qt and Mesa would otherwise make the folder anew for the caches they write later.
  platform::testing::ScopedEnvironment cacheHome;
  platform::store::UserDefaults defaults{root / "defaults.json"};
  platform::store::KeyValueStore keyValueStore{root / "sync"};
  TranscriptionLanguageHint languageHint{[] { return std::string("en"); }};
  platform::clock::VirtualClock clock;

  platform::desktop::testing::FakeWorkspace* workspace = nullptr;
  platform::desktop::testing::FakePasteboard* pasteboard = nullptr;
  platform::input::testing::FakeKeyEventSource* keySource = nullptr;
  platform::input::testing::FakeKeyEventSource* liveTypingSource = nullptr;
  platform::desktop::testing::FakeMicrophonePermission* microphone = nullptr;
  RecordedAppearance* appearance = nullptr;
  FakeRecorderControl* recorder = nullptr;
  FakeTranscriptionService* service = nullptr;
  std::shared_ptr<RecordedUpdater> updater;
  int indicatorWindowsMade = 0;
  // The parts the graph had the platform make, in order, and how often the microphone
  // permission had been read when the updater was made.
  std::vector<std::string> madeInOrder;
  int microphoneReadsAtUpdater = 0;
};

}  // namespace sayl::testing
