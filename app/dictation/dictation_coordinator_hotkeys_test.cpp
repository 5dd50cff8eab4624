#include <QSignalSpy>

#include <linux/input-event-codes.h>

#include <gtest/gtest.h>

#include "app/dictation/dictation_coordinator.h"
#include "app/dictation/testing/coordinator_fixture.h"
#include "app/settings/hot_key.h"
#include "app/text/hot_key_processor.h"
#include "platform/input/input_event.h"

namespace sayl {
namespace {

using Status = DictationIndicatorStatus;
using Sound = DictationSound;
using platform::input::InputEventType;
using platform::input::ModifierFlag;

class DictationCoordinatorHotkeysTest : public testing::CoordinatorFixture {
 protected:
  void SetUp() override {
    CoordinatorFixture::SetUp();
    makeCoordinator();
  }

  // The default hot key, the right Alt key alone.
  void pressHotkey() {
    keySource.deliver({InputEventType::flagsChanged, KEY_RIGHTALT, {ModifierFlag::rightAlt}});
    platform::async::testing::settle();
  }
  void releaseHotkey() {
    keySource.deliver({InputEventType::flagsChanged, KEY_RIGHTALT, {}});
    platform::async::testing::settle();
  }
};

TEST_F(DictationCoordinatorHotkeysTest, StartWiresTheServicesAndPreloadsTheTheme) {
  settings.setSoundTheme(SoundTheme::chime);
  coordinator->startCoordinator();
  platform::async::testing::settle();

  EXPECT_EQ(windowsMade, 1) << "a second start makes no second window";
  EXPECT_NE(coordinator->overlayWindow(), nullptr);
  EXPECT_TRUE(hotkeys.onDictationEvent);
  EXPECT_GE(keySource.startCount(), 1);
  EXPECT_EQ(sounds.preloaded, (std::vector<SoundTheme>{SoundTheme::felt, SoundTheme::chime}));

  // The installed callbacks reach the coordinator.
  hotkeys.onDictationEvent(DictationEvent::locked);
  platform::async::testing::settle();
  EXPECT_EQ(sounds.sounds(), std::vector<Sound>{Sound::lock});
}

TEST_F(DictationCoordinatorHotkeysTest, HotkeyPressAndReleaseRunADictation) {
  pressHotkey();
  EXPECT_TRUE(coordinator->hotkeySessionActive());
  EXPECT_EQ(coordinator->indicatorStatus(), Status::recording);

  after(0.5);
  releaseHotkey();
  EXPECT_FALSE(coordinator->hotkeySessionActive());
  EXPECT_EQ(recorder->stops, 1);
  ASSERT_GE(sounds.sounds().size(), 2u);
  EXPECT_EQ(sounds.sounds().at(0), Sound::start);
  EXPECT_EQ(sounds.sounds().at(1), Sound::stop);
}

TEST_F(DictationCoordinatorHotkeysTest, StopWaitsForTheStartBeforeIt) {
  // A hot key with a key counts however short the press, so the stop keeps the recording.
  settings.setHotkey(
      HotKey{KeyboardKey::a, Modifiers{Modifier{Modifier::Kind::command, Modifier::Side::either}}});
  recorder->startGate.emplace();
  send({DictationEvent::start, DictationEvent::stop});
  EXPECT_EQ(recorder->starts, 1);
  EXPECT_EQ(recorder->stops, 0) << "the stop runs only after the start has finished";

  recorder->startGate->open();
  platform::async::testing::settle();
  EXPECT_EQ(recorder->stops, 1) << "it stops the recording that the start opened";
  EXPECT_FALSE(coordinator->hotkeySessionActive());
}

TEST_F(DictationCoordinatorHotkeysTest, StopAfterARefusedStartFindsNothingToStop) {
  models.select("parakeet-tdt-0.6b-v2", /*downloaded=*/false);
  send({DictationEvent::start, DictationEvent::stop});

  EXPECT_EQ(recorder->starts, 0);
  EXPECT_EQ(recorder->stops, 0);
  EXPECT_FALSE(logged("Clearing a hotkey session with nothing recording behind it"));
}

TEST_F(DictationCoordinatorHotkeysTest, BurstOfEventsIsHandledOneAfterAnotherInOrder) {
  recorder->startGate.emplace();
  send({DictationEvent::start, DictationEvent::locked, DictationEvent::locked, DictationEvent::stop,
        DictationEvent::locked, DictationEvent::start, DictationEvent::locked,
        DictationEvent::cancel, DictationEvent::locked, DictationEvent::discard});
  EXPECT_TRUE(sounds.played.empty()) << "nothing begins before the first start has ended";

  recorder->startGate->open();
  platform::async::testing::settle();
  // The stop comes at the instant of the press, too short for the modifier-only hot key: the
  // recording is thrown away silently, so the second start finds the recorder free; the cancel
  // ends that one with its sound; the discard finds nothing left.
  EXPECT_EQ(sounds.sounds(),
            (std::vector<Sound>{Sound::start, Sound::lock, Sound::lock, Sound::lock, Sound::start,
                                Sound::lock, Sound::cancel, Sound::lock}));
  EXPECT_EQ(recorder->starts, 2);
  EXPECT_EQ(recorder->cancels, 2);
  EXPECT_FALSE(coordinator->hotkeySessionActive());
}

TEST_F(DictationCoordinatorHotkeysTest, LockedOnlyPlaysTheLockSound) {
  QSignalSpy chain(coordinator.get(), &DictationCoordinator::eventChainChanged);
  send({DictationEvent::locked});

  EXPECT_EQ(sounds.sounds(), std::vector<Sound>{Sound::lock});
  EXPECT_EQ(chain.count(), 1);
  EXPECT_EQ(recorder->starts, 0);
  EXPECT_FALSE(coordinator->hotkeyPressedAt().has_value());
  EXPECT_EQ(coordinator->indicatorStatus(), Status::hidden);
}

TEST_F(DictationCoordinatorHotkeysTest, SoundsFollowTheUserSettingsAtTheCall) {
  settings.setSoundEffectsVolume(0.3);
  settings.setSoundTheme(SoundTheme::wood);
  settings.setSoundOutputDeviceUID("speakers");
  coordinator->playSound(Sound::paste);
  settings.setSoundEffectsEnabled(false);
  coordinator->playSound(Sound::cancel);
  platform::async::testing::settle();

  EXPECT_EQ(sounds.played, (std::vector<testing::FakeFeedbackSounds::Played>{
                               {Sound::paste, SoundTheme::wood, "speakers", 0.3}}));
}

TEST_F(DictationCoordinatorHotkeysTest, OnlyAFirstPressWarmsTheStartSound) {
  settings.setSoundOutputDeviceUID("speakers");
  send({DictationEvent::restart});
  EXPECT_TRUE(sounds.warmUps.empty());
  EXPECT_EQ(coordinator->hotkeyPressedAt(), clock.now());

  after(1);
  send({DictationEvent::discard, DictationEvent::start});
  EXPECT_EQ(sounds.warmUps.size(), 1u);
  EXPECT_EQ(sounds.warmUps.at(0).second, std::optional<std::string>("speakers"));
  EXPECT_EQ(coordinator->hotkeyPressedAt(), clock.now());
}

TEST_F(DictationCoordinatorHotkeysTest, CaptureLostDuringAHotkeyRecordingStopsIt) {
  service->speech = SpeechDetection{0.9f, 10, 10};
  service->loaded = TranscriptionModel{"parakeet-tdt-0.6b-v2", TranscriptionProvider::corvane};
  service->transcriptionGate.emplace();
  pressHotkey();
  ASSERT_TRUE(coordinator->hotkeySessionActive());
  after(1);

  platform::async::DetachedTask<void>::start(
      [this] { return controller->handleCaptureLost(false); });
  platform::async::testing::settle();

  EXPECT_EQ(hotkeys.processor().state().kind, HotKeyProcessor::State::Case::idle);
  EXPECT_EQ(recorder->stops, 1);
  EXPECT_EQ(sounds.sounds(), (std::vector<Sound>{Sound::start, Sound::stop}))
      << "the failure shows without a sound of its own";
  EXPECT_TRUE(
      logged("Capture was lost mid-recording; transcribing the audio captured before that"));
  EXPECT_EQ(coordinator->indicatorStatus(), Status::failed);
  EXPECT_EQ(coordinator->indicatorFailure(), DictationFailure::microphoneDisconnected);
  EXPECT_TRUE(coordinator->failureHideTask().has_value());
  EXPECT_FALSE(coordinator->captureLostPending());
  EXPECT_EQ(service->transcribed.size(), 1u) << "the audio captured before the loss goes on";

  releaseHotkey();
  EXPECT_EQ(recorder->stops, 1) << "the key still held gives no second stop";
  service->transcriptionGate->trySet();
}

TEST_F(DictationCoordinatorHotkeysTest, CaptureLostDuringANoteRecordingOnlyMarksIt) {
  start();  // a main-window recording, no hot-key session
  ASSERT_TRUE(controller->isRecording());

  platform::async::DetachedTask<void>::start(
      [this] { return controller->handleCaptureLost(false); });
  platform::async::testing::settle();

  EXPECT_TRUE(coordinator->captureLostPending());
  EXPECT_EQ(recorder->stops, 0);
  EXPECT_FALSE(coordinator->eventChain().has_value());
}

TEST_F(DictationCoordinatorHotkeysTest, DroppedRecordingEndsOnlyAHotkeySession) {
  const std::string dropped =
      "The recording was dropped (sleep or wake); clearing the hotkey session";
  start();  // a main-window recording, no hot-key session
  controller->dropActiveRecording();
  platform::async::testing::settle();
  EXPECT_FALSE(logged(dropped));
  EXPECT_FALSE(coordinator->eventChain().has_value());

  recorder->loseWriter();
  send({DictationEvent::start});
  ASSERT_TRUE(coordinator->hotkeySessionActive());
  const int cancelsBefore = recorder->cancels;
  controller->dropActiveRecording();
  platform::async::testing::settle();

  EXPECT_TRUE(logged(dropped));
  EXPECT_FALSE(coordinator->hotkeySessionActive());
  EXPECT_EQ(coordinator->indicatorStatus(), Status::hidden);
  EXPECT_EQ(recorder->cancels, cancelsBefore + 1);
  EXPECT_EQ(sounds.sounds(), std::vector<Sound>{Sound::start}) << "a discard is silent";
}

}  // namespace
}  // namespace sayl
