// The recorder against a real sound server: a private PulseAudio daemon whose sine sources stand
// in for microphones.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "app/audio/audio_recorder.h"
#include "app/common/testing/finished_task.h"
#include "platform/async/detached_task.h"
#include "platform/async/testing/virtual_time.h"
#include "platform/audio/audio_file.h"
#include "platform/audio/pulse/pulse_audio_system.h"
#include "platform/audio/testing/pulse_test_server.h"
#include "platform/clock/clock.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/event_wait.h"
#include "platform/testing/temporary_folder.h"

namespace sayl {
namespace {

namespace fs = std::filesystem;
using platform::async::DetachedTask;
using platform::audio::testing::PulseTestServer;

// The power of `frequency` in the samples (Goertzel), relative to the samples' energy.
double goertzelShare(std::span<const float> samples, double frequency, double rate) {
  const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / rate);
  double previous = 0, beforePrevious = 0, energy = 0;
  for (const float x : samples) {
    const double current = x + coefficient * previous - beforePrevious;
    beforePrevious = previous;
    previous = current;
    energy += double(x) * x;
  }
  const double power = previous * previous + beforePrevious * beforePrevious -
                       coefficient * previous * beforePrevious;
  return energy > 0 ? 2 * power / (samples.size() * energy) : 0;
}

class AudioRecorderPulseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PulseTestServer::available()) GTEST_SKIP() << "pulseaudio is not installed";
    server_.emplace();
    tone_ = server_->loadModule("module-sine-source",
                                {"source_name=tone", "rate=48000", "frequency=1000"});
    server_->setDefaultSource("tone");
    system_ = platform::audio::makePulseAudioSystem({.server = server_->address()});
    recorder_ = std::make_unique<AudioRecorder>(AudioRecorder::Environment{
        .audio = *system_,
        .defaults = defaults_,
        .clock = platform::clock::continuousClock(),
        .recordingsFolder = folder_.path(),
        .recordPermission = {},
        .recordingSamples = {},
    });
  }

  void TearDown() override {
    recorder_.reset();
    system_.reset();
    server_.reset();
  }

  // Runs the main thread's events for `seconds` of real time.
  static void pumpFor(double seconds) {
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(seconds));
    while (std::chrono::steady_clock::now() < until) {
      platform::async::testing::settle();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  template <typename T, typename F>
  std::optional<T> await(F call) {
    auto task = DetachedTask<T>::start(std::move(call));
    EXPECT_TRUE(platform::testing::pollUntil(
        [&] {
          platform::async::testing::settle();
          return task.isFinished();
        },
        "the recorder's operation to end"));
    return testing::valueOf(task);
  }

  platform::testing::TemporaryFolder folder_;
  platform::store::UserDefaults defaults_{folder_.path() / "defaults.json"};
  std::optional<PulseTestServer> server_;
  std::uint32_t tone_ = 0;
  std::unique_ptr<platform::audio::AudioSystem> system_;
  std::unique_ptr<AudioRecorder> recorder_;
};

TEST_F(AudioRecorderPulseTest, RecordsTheMicrophoneIntoA16kHzMonoFloatFileWithMeterAndLiveAudio) {
  const auto file = await<fs::path>([this] { return recorder_->startRecording(true); });
  ASSERT_TRUE(file);
  const auto meter = await<AudioMeterStream>([this] { return recorder_->meterFrames(); });
  const auto live =
      await<std::optional<LivePCMStream>>([this] { return recorder_->takeLiveStream(); });
  ASSERT_TRUE(meter && live && *live);

  // Recorded until 1.2 s of audio has come through, however long a loaded machine takes for it.
  const auto started = std::chrono::steady_clock::now();
  std::vector<AudioMeterFrame> frames;
  std::size_t liveSamples = 0;
  ASSERT_TRUE(platform::testing::pollUntil(
      [&] {
        pumpFor(0.02);
        while (auto frame = meter->tryNext()) frames.push_back(*frame);
        while (auto chunk = (*live)->tryNext()) liveSamples += chunk->samples().size();
        return liveSamples >= 19200;
      },
      "1.2 s of recorded audio"));
  const auto stopped = await<fs::path>([this] { return recorder_->stopRecording(); });
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_EQ(stopped, file);

  const auto audio = platform::audio::AudioFileReader::readAll(*file);
  EXPECT_EQ(audio->sampleRate(), 16000);
  EXPECT_EQ(audio->channelCount(), 1u);
  // The test's sine source renders ahead of real time when a stream connects, and further ahead
  // on a loaded machine (1.2 s seen), so the file may hold somewhat more than the time that passed.
  EXPECT_GT(audio->duration(), 1.1);
  EXPECT_LT(audio->duration(), elapsed + 2.5);
  const auto samples = audio->samples(0).subspan(1600);
  EXPECT_GT(goertzelShare(samples, 1000, 16000), 0.9);
  EXPECT_LT(goertzelShare(samples, 2000, 16000), 0.01);

  ASSERT_FALSE(frames.empty());
  EXPECT_NEAR(frames.back().speechBandShare, 0.80, 0.03);
  EXPECT_GT(frames.back().rms, 0.0f);

  while (auto chunk = (*live)->tryNext()) liveSamples += chunk->samples().size();
  EXPECT_TRUE((*live)->isDrained());
  EXPECT_NEAR(double(liveSamples), double(audio->frameLength()), 1200);
}

TEST_F(AudioRecorderPulseTest, LosingTheMicrophoneMidRecordingGoesOnOnTheNextInput) {
  server_->loadModule("module-sine-source", {"source_name=backup", "rate=44100", "frequency=440"});
  const auto file = await<fs::path>([this] { return recorder_->startRecording(false); });
  ASSERT_TRUE(file);
  pumpFor(0.6);
  server_->setDefaultSource("backup");
  server_->unloadModule(tone_);
  pumpFor(1.0);
  ASSERT_EQ(await<fs::path>([this] { return recorder_->stopRecording(); }), file);

  const auto interruptions =
      await<std::vector<std::string>>([this] { return recorder_->lastCaptureInterruptions(); });
  ASSERT_TRUE(interruptions);
  // The lost stream is reported as a device change; on a loaded machine the watchdog may notice
  // the silence first. Either way the recording went on, on the next input.
  ASSERT_GE(interruptions->size(), 1u);
  for (const auto& line : *interruptions) {
    EXPECT_TRUE(line.ends_with(" s: input device changed") ||
                line.ends_with(" s: no audio for >1.0s"))
        << line;
  }
  EXPECT_EQ(await<std::string>([this] { return recorder_->inputDescription(); }).value_or(""),
            system_->device(*system_->defaultDevice(platform::audio::DeviceScope::input))->name);

  const auto audio = platform::audio::AudioFileReader::readAll(*file);
  const auto samples = audio->samples(0);
  ASSERT_GT(samples.size(), 16000u);
  // The tone of the first input, then the tone of the second.
  EXPECT_GT(goertzelShare(samples.subspan(1600, 1600), 1000, 16000), 0.9);
  EXPECT_GT(goertzelShare(samples.subspan(samples.size() - 4800, 3200), 440, 16000), 0.9);
}

TEST_F(AudioRecorderPulseTest, ServerWithOnlyAMonitorHasNoMicrophone) {
  server_->unloadModule(tone_);
  server_->setDefaultSource(PulseTestServer::monitorName);
  auto start = DetachedTask<fs::path>::start([this] { return recorder_->startRecording(false); });
  ASSERT_TRUE(platform::testing::pollUntil(
      [&] {
        platform::async::testing::settle();
        return start.isFinished();
      },
      "the start to fail"));
  const auto error = testing::errorOf(start);
  ASSERT_TRUE(error);
  try {
    std::rethrow_exception(error);
  } catch (const AudioRecorderError& recorderError) {
    EXPECT_EQ(recorderError.kind(), AudioRecorderErrorKind::noMicrophone);
  } catch (...) {
    ADD_FAILURE() << "not a recorder error";
  }
  EXPECT_EQ(await<bool>([this] { return recorder_->hasInputDevice(); }), false);
}

TEST_F(AudioRecorderPulseTest, WaitForUsableInputProbesTheRealSource) {
  EXPECT_EQ(
      await<bool>([this] { return recorder_->waitForUsableInput(platform::clock::seconds(3)); }),
      true);
}

}  // namespace
}  // namespace sayl
