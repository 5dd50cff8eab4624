#include "app/audio/audio_recorder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/audio/testing/full_disk.h"
#include "app/audio/testing/recorder_fixture.h"
#include "app/common/testing/finished_task.h"
#include "platform/audio/audio_file.h"

namespace sayl {
namespace {

namespace fs = std::filesystem;
using platform::audio::DeviceScope;
using platform::clock::seconds;

class AudioRecorderTest : public testing::RecorderFixture {
 protected:
  using RecorderFixture::RecorderFixture;
};

TEST_F(AudioRecorderTest, PrimedCaptureStartsWithoutConfiguringAndStopsAfterTheRecording) {
  const auto mic = addMicrophone("mic");
  system_.setDefaultDevice(DeviceScope::input, mic);
  prime();
  EXPECT_EQ(countLogs("Capture engine primed"), 1u);
  EXPECT_EQ(system_.openCaptureCount(), 1u);
  EXPECT_EQ(system_.runningCaptureCount(), 0u);

  const auto file = startRecording();
  ASSERT_TRUE(file);
  EXPECT_EQ(system_.openCaptureCount(), 1u);
  EXPECT_EQ(system_.runningCaptureCount(), 1u);
  advance(1.0);
  const auto stopped = stopRecording();
  ASSERT_EQ(stopped, file);
  EXPECT_EQ(system_.openCaptureCount(), 1u);
  EXPECT_EQ(system_.runningCaptureCount(), 0u);

  struct stat info {};
  ASSERT_EQ(::stat(file->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  platform::audio::AudioFileReader reader(*file);
  EXPECT_EQ(reader.processingFormat()->sampleRate, 16000);
  EXPECT_EQ(reader.processingFormat()->channelCount, 1u);
  // About 1.06 s were captured (whole chunks, and the stop's own wait).
  EXPECT_NEAR(double(reader.lengthInFrames()), 17000, 1400);
  EXPECT_EQ(ask<double>([this] { return recorder().currentPreRollSeconds(); }), 0);
  EXPECT_GT(ask<double>([this] { return recorder().lastVoicedSeconds(); }), 0.9);
  EXPECT_NEAR(ask<float>([this] { return recorder().lastPeakRMS(); }), 0.35, 0.02);
  EXPECT_EQ(ask<std::string>([this] { return recorder().inputDescription(); }), "Mic mic");
  EXPECT_EQ(countLogs("Recording stats: voiced="), 1u);
}

TEST_F(AudioRecorderTest, WarmMicrophoneArmsAndEachRecordingBeginsWithPreRoll) {
  defaults_.set("keepMicrophoneWarm", true);
  const auto mic = addMicrophone("mic");
  system_.setDefaultDevice(DeviceScope::input, mic);
  prime();
  EXPECT_EQ(countLogs("Capture engine armed"), 1u);
  EXPECT_EQ(system_.runningCaptureCount(), 1u);
  advance(1.0);

  ASSERT_TRUE(startRecording());
  const double preRoll = ask<double>([this] { return recorder().currentPreRollSeconds(); });
  EXPECT_GT(preRoll, 0.2);
  EXPECT_LE(preRoll, 0.3);
  advance(0.5);
  ASSERT_TRUE(stopRecording());
  EXPECT_EQ(system_.runningCaptureCount(), 1u);
}

TEST_F(AudioRecorderTest, TurningTheWarmMicrophoneOffStopsTheUnitAfterTheDebounce) {
  defaults_.set("keepMicrophoneWarm", true);
  const auto mic = addMicrophone("mic");
  system_.setDefaultDevice(DeviceScope::input, mic);
  prime();
  defaults_.set("keepMicrophoneWarm", false);
  advance(0.25);
  EXPECT_EQ(system_.runningCaptureCount(), 1u);
  advance(0.1);
  EXPECT_EQ(system_.runningCaptureCount(), 0u);
  EXPECT_EQ(system_.openCaptureCount(), 1u);
}

TEST_F(AudioRecorderTest, BluetoothInputIsOpenOnlyWhileRecording) {
  const auto headset = addMicrophone("headset", /*bluetooth=*/true);
  system_.setDefaultDevice(DeviceScope::input, headset);
  prime();
  EXPECT_EQ(system_.openCaptureCount(), 0u);
  ASSERT_TRUE(startRecording());
  EXPECT_EQ(system_.runningCaptureCount(), 1u);
  advance(0.2);
  ASSERT_TRUE(stopRecording());
  EXPECT_EQ(system_.openCaptureCount(), 0u);
}

TEST_F(AudioRecorderTest, ChangesBetweenRecordingsRebuildTheCaptureOnceAfterTheLast) {
  const auto first = addMicrophone("first");
  addMicrophone("second");
  system_.setDefaultDevice(DeviceScope::input, first);
  prime();
  const auto generationBefore = countLogs("Capture bound to");

  defaults_.set("audioInputDeviceUID", "second");
  advance(0.1);
  addMicrophone("third");
  advance(0.25);
  EXPECT_EQ(countLogs("Capture bound to"), generationBefore);
  advance(0.1);
  EXPECT_EQ(countLogs("Capture bound to"), generationBefore + 1);
  EXPECT_EQ(ask<std::string>([this] { return recorder().inputDescription(); }), "Mic second");
  EXPECT_EQ(system_.openCaptureCount(), 1u);
}

TEST_F(AudioRecorderTest, NoInputDeviceAtAllIsNoMicrophoneAfterFourAttempts) {
  auto start = begin<fs::path>([this] { return recorder().startRecording(true); });
  advance(0.5);
  EXPECT_EQ(recorderErrorOf(start), AudioRecorderErrorKind::noMicrophone);
  EXPECT_EQ(countLogs("No input device to capture from"), 4u);
  EXPECT_EQ(countLogs("Input format not ready (attempt 1/4); retrying"), 1u);
  EXPECT_EQ(countLogs("Input format not ready (attempt 3/4); retrying"), 1u);
  EXPECT_EQ(countLogs("Input format not ready (attempt 4/4)"), 0u);
  EXPECT_FALSE(ask<std::optional<LivePCMStream>>([this] { return recorder().takeLiveStream(); }));
  EXPECT_FALSE(ask<bool>([this] { return recorder().hasInputDevice(); }));
}

TEST_F(AudioRecorderTest, InputThatAppearsAfterAFailedAttemptIsUsedAtTheNext) {
  auto start = begin<fs::path>([this] { return recorder().startRecording(false); });
  const auto mic = addMicrophone("mic");
  system_.setDefaultDevice(DeviceScope::input, mic);
  advance(0.2);
  EXPECT_TRUE(testing::valueOf(start));
  EXPECT_EQ(countLogs("Input format not ready"), 1u);
}

TEST_F(AudioRecorderTest, OneRecordingAtATimeAndStopsAndCancelsFindNothingAfterIt) {
  const auto mic = addMicrophone("mic");
  system_.setDefaultDevice(DeviceScope::input, mic);
  const auto file = startRecording();
  ASSERT_TRUE(file);

  auto second = begin<fs::path>([this] { return recorder().startRecording(false); });
  EXPECT_EQ(recorderErrorOf(second), AudioRecorderErrorKind::failedToStart);
  EXPECT_TRUE(ask<bool>([this] { return recorder().hasActiveWriter(); }));

  ASSERT_TRUE(stopRecording());
  auto again = begin<fs::path>([this] { return recorder().stopRecording(); });
  EXPECT_EQ(recorderErrorOf(again), AudioRecorderErrorKind::noActiveRecording);
  begin<void>([this] { return recorder().cancelRecording(); });
  EXPECT_TRUE(fs::exists(*file));
}

TEST_F(AudioRecorderTest, CancelDuringTheStopsWaitDeletesTheFileAndTheStopFindsNothing) {
  const auto mic = addMicrophone("mic");
  system_.setDefaultDevice(DeviceScope::input, mic);
  const auto file = startRecording();
  ASSERT_TRUE(file);
  auto stop = begin<fs::path>([this] { return recorder().stopRecording(); });
  begin<void>([this] { return recorder().cancelRecording(); });
  advance(0.1);
  EXPECT_EQ(recorderErrorOf(stop), AudioRecorderErrorKind::noActiveRecording);
  EXPECT_FALSE(fs::exists(*file));
}

TEST_F(AudioRecorderTest, EachRecordingHasItsOwnFileAndMeterStream) {
  const auto mic = addMicrophone("mic");
  system_.setDefaultDevice(DeviceScope::input, mic);
  const auto first = startRecording();
  const auto meter = ask<AudioMeterStream>([this] { return recorder().meterFrames(); });
  advance(0.2);
  ASSERT_TRUE(meter.tryNext());
  ASSERT_TRUE(stopRecording());
  while (meter.tryNext()) {
  }
  EXPECT_TRUE(meter.isDrained());

  const auto between = ask<AudioMeterStream>([this] { return recorder().meterFrames(); });
  EXPECT_FALSE(between.isDrained());
  const auto second = startRecording();
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  for (const auto& file : {*first, *second}) {
    const auto name = file.filename().string();
    EXPECT_TRUE(name.starts_with("sayl-recording-")) << name;
    EXPECT_TRUE(name.ends_with(".wav")) << name;
    EXPECT_EQ(name.size(), std::string("sayl-recording-.wav").size() + 36);
    EXPECT_EQ(file.parent_path(), folder_.path());
  }
}

TEST_F(AudioRecorderTest, LiveRecordingStreamsItsConvertedAudioOnce) {
  const auto mic = addMicrophone("mic");
  system_.setDefaultDevice(DeviceScope::input, mic);
  ASSERT_TRUE(startRecording(/*live=*/false));
  EXPECT_FALSE(ask<std::optional<LivePCMStream>>([this] { return recorder().takeLiveStream(); }));
  ASSERT_TRUE(stopRecording());

  ASSERT_TRUE(startRecording(/*live=*/true));
  const auto live =
      ask<std::optional<LivePCMStream>>([this] { return recorder().takeLiveStream(); });
  ASSERT_TRUE(live);
  EXPECT_FALSE(ask<std::optional<LivePCMStream>>([this] { return recorder().takeLiveStream(); }));
  advance(0.5);
  ASSERT_TRUE(stopRecording());
  std::size_t samples = 0;
  while (auto chunk = live->tryNext()) samples += chunk->samples().size();
  EXPECT_TRUE(live->isDrained());
  EXPECT_NEAR(double(samples), 0.6 * 16000, 1400);
}

TEST_F(AudioRecorderTest, UnpluggingTheRecordingsDeviceGoesOnOnTheNewInput) {
  const auto first = addMicrophone("first");
  const auto second = addMicrophone("second");
  system_.setDefaultDevice(DeviceScope::input, first);
  const auto file = startRecording();
  advance(0.5);
  system_.setDefaultDevice(DeviceScope::input, second);
  system_.removeDevice(first);
  advance(0.5);
  EXPECT_EQ(system_.runningCaptureCount(), 1u);
  ASSERT_EQ(stopRecording(), file);
  const auto interruptions =
      ask<std::vector<std::string>>([this] { return recorder().lastCaptureInterruptions(); });
  ASSERT_EQ(interruptions.size(), 1u);
  EXPECT_TRUE(interruptions[0].ends_with(" s: input device changed")) << interruptions[0];
  EXPECT_TRUE(interruptions[0].starts_with("0.")) << interruptions[0];
  EXPECT_EQ(ask<std::string>([this] { return recorder().inputDescription(); }), "Mic second");
  EXPECT_NEAR(double(platform::audio::AudioFileReader(*file).lengthInFrames()), 17000, 1400);
}

TEST_F(AudioRecorderTest, RestartWithNoInputLeftTellsTheOwnerAtOnce) {
  const auto only = addMicrophone("only");
  system_.setDefaultDevice(DeviceScope::input, only);
  const auto& lost = watchCaptureLosses();
  const auto file = startRecording();
  advance(0.3);
  system_.removeDevice(only);
  advance(0.05);
  EXPECT_EQ(lost, std::vector<bool>{false});
  EXPECT_EQ(countLogs("Could not restart capture: "), 1u);
  EXPECT_TRUE(ask<bool>([this] { return recorder().hasActiveWriter(); }));

  // The rebuild still owed runs right after the recording, without the usual debounce.
  const auto replacement = addMicrophone("replacement");
  system_.setDefaultDevice(DeviceScope::input, replacement);
  auto stop = begin<fs::path>([this] { return recorder().stopRecording(); });
  advance(0.07);
  EXPECT_EQ(testing::valueOf(stop), file);
  EXPECT_EQ(ask<std::string>([this] { return recorder().inputDescription(); }), "Mic replacement");
}

TEST_F(AudioRecorderTest, DefaultInputChangeDuringARecordingWaitsForTheNextRecording) {
  const auto first = addMicrophone("first");
  const auto second = addMicrophone("second");
  system_.setDefaultDevice(DeviceScope::input, first);
  prime();
  ASSERT_TRUE(startRecording());
  system_.setDefaultDevice(DeviceScope::input, second);
  advance(0.5);
  EXPECT_EQ(countLogs("Audio environment changed"), 0u);
  ASSERT_TRUE(stopRecording());
  EXPECT_EQ(ask<std::string>([this] { return recorder().inputDescription(); }), "Mic first");
  ASSERT_TRUE(startRecording());
  EXPECT_EQ(ask<std::string>([this] { return recorder().inputDescription(); }), "Mic second");
}

TEST_F(AudioRecorderTest, WithoutRecordPermissionNothingIsOpened) {
  permission_ = false;
  const auto mic = addMicrophone("mic");
  system_.setDefaultDevice(DeviceScope::input, mic);
  prime();
  EXPECT_EQ(system_.openCaptureCount(), 0u);
  defaults_.set("keepMicrophoneWarm", true);
  advance(0.5);
  EXPECT_EQ(countLogs("Audio environment changed"), 0u);
  auto wait = begin<bool>([this] { return recorder().waitForUsableInput(seconds(6)); });
  EXPECT_EQ(testing::valueOf(wait), true);
}

TEST_F(AudioRecorderTest, WaitForUsableInputTakesABluetoothInputOnTrust) {
  const auto headset = addMicrophone("headset", true);
  system_.setDefaultDevice(DeviceScope::input, headset);
  auto wait = begin<bool>([this] { return recorder().waitForUsableInput(seconds(6)); });
  EXPECT_EQ(testing::valueOf(wait), true);
  EXPECT_EQ(system_.openCaptureCount(), 0u);
}

TEST_F(AudioRecorderTest, WaitForUsableInputProbesAWiredInput) {
  const auto mic = addMicrophone("mic");
  system_.setDefaultDevice(DeviceScope::input, mic);
  auto wait = begin<bool>([this] { return recorder().waitForUsableInput(seconds(6)); });
  advance(0.05);
  EXPECT_EQ(testing::valueOf(wait), true);
  EXPECT_EQ(system_.openCaptureCount(), 0u);
}

TEST_F(AudioRecorderTest, WaitForUsableInputGivesUpAtTheDeadlineWithoutInput) {
  auto wait = begin<bool>([this] { return recorder().waitForUsableInput(seconds(6)); });
  advance(5.7);
  EXPECT_FALSE(wait.isFinished());
  advance(0.1);
  EXPECT_EQ(testing::valueOf(wait), false);
}

// The file stops on a full disk while the microphone goes on delivering: the recording is told
// as cut short by the disk, and capture is left alone.
TEST_F(AudioRecorderTest, AFullDiskStopsTheFileButNeverRestartsTheMicrophone) {
  const auto mic = addMicrophone("mic");
  system_.setDefaultDevice(DeviceScope::input, mic);
  const auto& lost = watchCaptureLosses();
  const auto file = startRecording();
  ASSERT_TRUE(file);
  advance(0.5);
  ASSERT_EQ(testing::fillDiskUnder(*file), 1);

  advance(4.0);

  EXPECT_EQ(countLogs("Failed to write audio buffer: disk full ("), 1u);
  EXPECT_EQ(countLogs("Capture interrupted mid-recording"), 0u);
  EXPECT_TRUE(lost.empty());
  ASSERT_TRUE(stopRecording());
  EXPECT_TRUE(ask<std::vector<std::string>>([this] {
                return recorder().lastCaptureInterruptions();
              }).empty());
  const auto failure =
      ask<std::optional<std::string>>([this] { return recorder().lastWriteFailure(); });
  ASSERT_TRUE(failure);
  EXPECT_TRUE(failure->ends_with(" s: disk full")) << *failure;
}

// Captures that deliver only when the test hands them audio.
class SilentCaptureTest : public AudioRecorderTest {
 protected:
  SilentCaptureTest() : AudioRecorderTest(/*deliverOnClock=*/false) {}
};

TEST_F(SilentCaptureTest, CaptureWithoutAudioIsRestartedTwiceThenReportedLost) {
  const auto mic = addMicrophone("mic");
  system_.setDefaultDevice(DeviceScope::input, mic);
  const auto& lost = watchCaptureLosses();
  ASSERT_TRUE(startRecording());
  advance(1.4);
  EXPECT_EQ(countLogs("Capture interrupted mid-recording"), 0u);
  advance(0.2);
  EXPECT_EQ(countLogs("Capture interrupted mid-recording at 0.0 s: no audio for >1.0s"), 1u);
  advance(1.5);
  EXPECT_EQ(countLogs("Capture interrupted mid-recording"), 2u);
  EXPECT_TRUE(lost.empty());
  advance(1.5);
  EXPECT_EQ(lost, std::vector<bool>{true});
  EXPECT_EQ(countLogs("Capture lost mid-recording (neverDelivered=true)"), 1u);
  advance(2.0);
  EXPECT_EQ(lost.size(), 1u);
  ASSERT_TRUE(stopRecording());
  EXPECT_EQ(ask<std::vector<std::string>>([this] {
              return recorder().lastCaptureInterruptions();
            }).size(),
            3u);
}

TEST_F(SilentCaptureTest, SilentDeviceFailsTheProbe) {
  const auto mic = addMicrophone("mic");
  system_.setDefaultDevice(DeviceScope::input, mic);
  auto wait = begin<bool>([this] { return recorder().waitForUsableInput(seconds(0.7)); });
  advance(0.45);
  EXPECT_FALSE(wait.isFinished());
  advance(0.3);
  EXPECT_EQ(testing::valueOf(wait), false);
}

}  // namespace
}  // namespace sayl
