#include "app/recording/sound_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/common/testing/finished_task.h"
#include "platform/async/detached_task.h"
#include "platform/async/thread_event_queue.h"
#include "platform/audio/audio_format.h"
#include "platform/audio/pcm_buffer.h"
#include "platform/audio/pulse/pulse_audio_system.h"
#include "platform/audio/testing/fake_audio_system.h"
#include "platform/audio/testing/pulse_test_server.h"
#include "platform/error/error.h"
#include "platform/log/capture_sink.h"
#include "platform/testing/event_wait.h"
#include "platform/testing/temporary_folder.h"

namespace sayl {
namespace {

namespace fs = std::filesystem;
using platform::async::DetachedTask;
using platform::audio::PcmBuffer;
using platform::audio::testing::FakeAudioSystem;
using sayl::testing::errorOf;
using sayl::testing::valueOf;

// Runs one of the player's operations to its end.
template <typename T, typename Work>
std::optional<T> await(Work work) {
  auto task = DetachedTask<T>::start(std::move(work));
  EXPECT_TRUE(platform::testing::pollUntil(
      [&] {
        platform::async::testing::settle();
        return task.isFinished();
      },
      "the player's operation to end"));
  if constexpr (std::is_void_v<T>) {
    return task.isFinished() ? std::optional<T>() : std::nullopt;
  } else {
    return valueOf(task);
  }
}

template <typename Work>
void awaitVoid(Work work) {
  auto task = DetachedTask<void>::start(std::move(work));
  ASSERT_TRUE(platform::testing::pollUntil(
      [&] {
        platform::async::testing::settle();
        return task.isFinished();
      },
      "the player's operation to end"));
}

std::shared_ptr<PcmBuffer> bufferOf(const std::vector<float>& samples, double rate) {
  auto buffer =
      PcmBuffer::make(platform::audio::makeFormat(rate, 1),
                      static_cast<std::uint32_t>(std::max<std::size_t>(samples.size(), 1)));
  std::copy(samples.begin(), samples.end(), buffer->channelData(0));
  buffer->setFrameLength(static_cast<std::uint32_t>(samples.size()));
  return buffer;
}

struct AudibleCase {
  const char* name;
  std::vector<float> samples;
  double rate;
  double seconds;
};

// Names the case in test output.
void PrintTo(const AudibleCase& testCase, std::ostream* out) { *out << testCase.name; }

class MeasureAudibleDurationTest : public ::testing::TestWithParam<AudibleCase> {};

TEST_P(MeasureAudibleDurationTest, EndsAtTheLastSampleReachingOnePercentOfThePeak) {
  const auto buffer = bufferOf(GetParam().samples, GetParam().rate);
  EXPECT_DOUBLE_EQ(SoundPlayer::measureAudibleDuration(*buffer), GetParam().seconds);
}

std::vector<float> toneWithQuietTail() {
  // 0.8 s of sound, then 0.2 s below 1% of its peak.
  std::vector<float> samples(1000, 0.5f);
  std::fill(samples.begin() + 800, samples.end(), 0.004f);
  samples[900] = -0.0049f;
  return samples;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MeasureAudibleDurationTest,
    ::testing::Values(AudibleCase{"QuietTailDoesNotCount", toneWithQuietTail(), 1000, 0.8},
                      AudibleCase{"ExactlyOnePercentCounts", {1.0f, 0.0f, -0.01f, 0.0f}, 4, 0.75},
                      AudibleCase{"AllZero", std::vector<float>(500, 0.0f), 1000, 0.0},
                      AudibleCase{"Empty", {}, 1000, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

class SoundPlayerTest : public ::testing::Test {
 protected:
  std::vector<FakeAudioSystem::PlayRecord> plays() const { return audio.plays(); }
  // The feedback sounds played, without the silence that keeps an output running.
  std::vector<FakeAudioSystem::PlayRecord> sounds() const { return playsWhere(false); }
  // That silence: as long as the idle time.
  std::vector<FakeAudioSystem::PlayRecord> keepRunningPlays() const { return playsWhere(true); }

  platform::log::ScopedCaptureSink logs;
  FakeAudioSystem audio;
  SoundPlayer player{audio, SoundPlayer::applicationSoundsFolder()};

 private:
  std::vector<FakeAudioSystem::PlayRecord> playsWhere(bool keepsRunning) const {
    std::vector<FakeAudioSystem::PlayRecord> chosen;
    for (const auto& record : plays()) {
      if ((record.frames == record.sampleRate * SoundPlayer::idleStopSeconds) == keepsRunning)
        chosen.push_back(record);
    }
    return chosen;
  }
};

// A sound server with one output, its default.
class SoundPlayerOutputTest : public SoundPlayerTest {
 protected:
  void SetUp() override {
    const auto speakers = audio.addDevice(
        {.uid = "speakers", .name = "Speakers", .inputChannels = 0, .outputChannels = 2});
    audio.setDefaultDevice(platform::audio::DeviceScope::output, speakers);
  }
};

TEST_F(SoundPlayerTest, EveryThemeHasItsFiveSounds) {
  for (const auto theme : allSoundThemes) {
    for (const auto sound : allDictationSounds) {
      const auto seconds = await<double>([&] { return player.audibleDuration(sound, theme); });
      ASSERT_TRUE(seconds);
      EXPECT_GT(*seconds, 0.02) << rawValue(theme) << "-" << rawValue(sound);
      EXPECT_LT(*seconds, 1.0) << rawValue(theme) << "-" << rawValue(sound);
    }
  }
  EXPECT_TRUE(plays().empty()) << "measured without playing";
}

struct VolumeCase {
  const char* name;
  DictationSound sound;
  double volume;
  float played;
};

// Names the case in test output.
void PrintTo(const VolumeCase& testCase, std::ostream* out) { *out << testCase.name; }

class SoundPlayerVolumeTest : public SoundPlayerOutputTest,
                              public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(SoundPlayerVolumeTest, ClampsTheVolumeAndLowersTheStartSound) {
  awaitVoid([&] {
    return player.play(GetParam().sound, SoundTheme::felt, std::nullopt, GetParam().volume);
  });

  ASSERT_EQ(sounds().size(), 1u);
  EXPECT_FLOAT_EQ(sounds()[0].volume, GetParam().played);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SoundPlayerVolumeTest,
    ::testing::Values(VolumeCase{"AboveOneStop", DictationSound::stop, 1.5, 1.0f},
                      VolumeCase{"AboveOneStart", DictationSound::start, 1.5, 0.6f},
                      VolumeCase{"HalfStart", DictationSound::start, 0.5, 0.3f},
                      VolumeCase{"Negative", DictationSound::paste, -0.2, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundPlayerOutputTest, PlayingASoundAgainRestartsIt) {
  for (int time = 0; time < 2; ++time)
    awaitVoid(
        [&] { return player.play(DictationSound::lock, SoundTheme::chime, std::nullopt, 1); });

  const auto records = sounds();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].end, platform::audio::PlaybackEnd::stopped);
  EXPECT_EQ(records[1].end, std::nullopt) << "still playing";
}

TEST_F(SoundPlayerOutputTest, PlaysOnTheChosenOutputOrTheDefault) {
  audio.addDevice(
      {.uid = "headphones", .name = "Headphones", .inputChannels = 0, .outputChannels = 2});

  awaitVoid([&] { return player.play(DictationSound::paste, SoundTheme::pop, "headphones", 1); });
  awaitVoid([&] { return player.play(DictationSound::paste, SoundTheme::pop, "unplugged", 1); });

  const auto records = sounds();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].deviceUid, "headphones");
  EXPECT_EQ(records[1].deviceUid, "speakers");
}

TEST_F(SoundPlayerOutputTest, AWarmUpAndEachSoundKeepTheirOutputRunningForTheIdleTime) {
  audio.addDevice(
      {.uid = "headphones", .name = "Headphones", .inputChannels = 0, .outputChannels = 2});

  awaitVoid([&] { return player.warmUp(SoundTheme::felt, "headphones"); });
  EXPECT_TRUE(sounds().empty()) << "a warm-up plays no sound";
  awaitVoid([&] { return player.play(DictationSound::start, SoundTheme::felt, "headphones", 1); });
  awaitVoid([&] { return player.play(DictationSound::stop, SoundTheme::felt, std::nullopt, 1); });

  const auto records = keepRunningPlays();
  ASSERT_EQ(records.size(), 3u);
  const std::string outputs[] = {"headphones", "headphones", "speakers"};
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].deviceUid, outputs[i]) << i;
    EXPECT_EQ(records[i].volume, 0.0f) << i;
  }
  // Each one restarts the countdown: the last replaces the one before.
  EXPECT_EQ(records[0].end, platform::audio::PlaybackEnd::stopped);
  EXPECT_EQ(records[1].end, platform::audio::PlaybackEnd::stopped);
  EXPECT_EQ(records[2].end, std::nullopt);
}

TEST_F(SoundPlayerTest, AWarmUpWithNoOutputIsLoggedAndPlaysNothing) {
  awaitVoid([&] { return player.warmUp(SoundTheme::chime, std::nullopt); });

  EXPECT_TRUE(plays().empty());
  const auto records = logs.records();
  EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const auto& record) {
    return record.message.starts_with("Failed to start the sound engine: ");
  }));
}

TEST_F(SoundPlayerTest, ASoundTheServerRefusesIsSkippedAfterASecondTry) {
  awaitVoid([&] { return player.play(DictationSound::stop, SoundTheme::felt, std::nullopt, 1); });

  EXPECT_TRUE(plays().empty());
  EXPECT_TRUE(logs.logged("Sound felt-stop skipped: engine could not start"));
}

TEST_F(SoundPlayerTest, AMissingSoundIsLoggedAndSilent) {
  platform::testing::TemporaryFolder empty;
  SoundPlayer incomplete(audio, empty.path());

  awaitVoid(
      [&] { return incomplete.play(DictationSound::cancel, SoundTheme::wood, std::nullopt, 1); });
  const auto seconds = await<double>(
      [&] { return incomplete.audibleDuration(DictationSound::cancel, SoundTheme::wood); });

  EXPECT_TRUE(plays().empty());
  EXPECT_EQ(seconds, 0.0);
  EXPECT_TRUE(logs.logged("Missing sound resource wood-cancel.wav"));
  EXPECT_TRUE(logs.logged("Sound wood-cancel not loaded"));
}

TEST_F(SoundPlayerTest, AnUnreadableSoundIsLoggedAndSilent) {
  platform::testing::TemporaryFolder folder;
  fs::create_directories(folder.path() / "wood");
  std::ofstream(folder.path() / "wood" / "wood-start.wav") << "not audio";
  SoundPlayer broken(audio, folder.path());

  const auto seconds = await<double>(
      [&] { return broken.audibleDuration(DictationSound::start, SoundTheme::wood); });

  EXPECT_EQ(seconds, 0.0);
  const auto records = logs.records();
  EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const auto& record) {
    return record.message.starts_with("Failed to load sound wood-start: ");
  }));
}

// Against a private sound server: the sound reaches the null sink, whose monitor records it.
TEST(SoundPlayerOnASoundServer, PlaysIntoTheChosenSink) {
  if (!platform::audio::testing::PulseTestServer::available())
    GTEST_SKIP() << "the pulseaudio program is not installed";
  platform::audio::testing::PulseTestServer server;
  auto audio = platform::audio::makePulseAudioSystem({.server = server.address()});
  const auto monitor = audio->deviceID(platform::audio::testing::PulseTestServer::monitorName,
                                       platform::audio::DeviceScope::input);
  ASSERT_TRUE(monitor);

  std::mutex mutex;
  float loudest = 0;
  std::size_t chunks = 0;
  auto capture =
      audio->openCapture({.device = *monitor}, {.onChunk = [&](std::shared_ptr<PcmBuffer> chunk) {
                           std::lock_guard lock(mutex);
                           ++chunks;
                           for (const float sample : chunk->samples(0))
                             loudest = std::max(loudest, std::fabs(sample));
                         }});
  capture->start();
  // The null sink renders only while something plays, and its first block never reaches the
  // monitor: a stretch of silence keeps it rendering before the sound begins.
  const fs::path silence = server.runtimeDirectory() / "silence.wav";
  ASSERT_EQ(
      server.run({"sox", "-n", "-r", "16000", "-c", "1", silence.string(), "trim", "0", "2.5"}), 0);
  std::thread keepRendering([&] { server.playFile(silence); });
  EXPECT_TRUE(platform::testing::pollUntil(
      [&] {
        std::lock_guard lock(mutex);
        return chunks > 0;
      },
      "the silence to reach the sink's monitor"));

  platform::log::ScopedCaptureSink logs;
  SoundPlayer player(*audio, SoundPlayer::applicationSoundsFolder());
  awaitVoid([&] {
    return player.play(DictationSound::start, SoundTheme::chime,
                       std::string(platform::audio::testing::PulseTestServer::sinkName), 1.0);
  });
  EXPECT_TRUE(platform::testing::pollUntil(
      [&] {
        std::lock_guard lock(mutex);
        return loudest > 0.02f;
      },
      "the sound to reach the sink's monitor"));
  keepRendering.join();
  capture->stop();

  std::lock_guard lock(mutex);
  EXPECT_GT(loudest, 0.02f);
  for (const auto& record : logs.records()) ADD_FAILURE() << record.message;
}

struct PendingSoundWait {
  const char* name;
  std::function<QCoro::Task<void>(SoundPlayer&)> begin;
};

void PrintTo(const PendingSoundWait& row, std::ostream* out) { *out << row.name; }

class SoundPlayerPendingWaitTest : public ::testing::TestWithParam<PendingSoundWait> {
 protected:
  platform::log::ScopedCaptureSink logs;
  FakeAudioSystem audio;
  std::optional<SoundPlayer> player{std::in_place, audio, SoundPlayer::applicationSoundsFolder()};
};

// The player destroyed while its thread's answer is still on the way, then the queue drained as
// the application's end drains it: the wait ended with the player, and the answer reaches nobody.
TEST_P(SoundPlayerPendingWaitTest, EndsWithThePlayerAndDropsTheLateAnswer) {
  auto wait = DetachedTask<void>::start(
      [this]() -> QCoro::Task<void> { co_await GetParam().begin(*player); });
  ASSERT_FALSE(wait.isFinished());

  player.reset();
  EXPECT_TRUE(wait.isFinished());
  bool cancelled = false;
  try {
    if (const auto error = errorOf(wait)) std::rethrow_exception(error);
  } catch (const platform::CancellationError&) {
    cancelled = true;
  } catch (...) {
  }
  EXPECT_TRUE(cancelled);

  platform::async::ThreadEventQueue::current()->drain();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SoundPlayerPendingWaitTest,
    ::testing::Values(PendingSoundWait{"ThePreload",
                                       [](SoundPlayer& player) {
                                         return player.preloadTheme(SoundTheme::chime);
                                       }},
                      PendingSoundWait{"TheWarmUp",
                                       [](SoundPlayer& player) {
                                         return player.warmUp(SoundTheme::chime, std::nullopt);
                                       }},
                      PendingSoundWait{"ThePlay",
                                       [](SoundPlayer& player) {
                                         return player.play(DictationSound::start,
                                                            SoundTheme::chime, std::nullopt, 1);
                                       }},
                      PendingSoundWait{"TheDuration",
                                       [](SoundPlayer& player) -> QCoro::Task<void> {
                                         co_await player.audibleDuration(DictationSound::stop,
                                                                         SoundTheme::chime);
                                       }}),
    [](const auto& info) { return std::string(info.param.name); });

// The server lets an output that nothing plays to go idle, and may suspend it; after a warm-up
// the chosen sink is running before the start sound comes.
TEST(SoundPlayerOnASoundServer, AWarmUpKeepsTheChosenSinkRunning) {
  if (!platform::audio::testing::PulseTestServer::available())
    GTEST_SKIP() << "the pulseaudio program is not installed";
  platform::audio::testing::PulseTestServer server;
  auto audio = platform::audio::makePulseAudioSystem({.server = server.address()});
  const std::string sink(platform::audio::testing::PulseTestServer::sinkName);
  const auto sinkRunning = [&] {
    return server.run(
               {"sh", "-c",
                "pactl list short sinks | grep -w -e '" + sink + "' | grep -q -w RUNNING"}) == 0;
  };
  ASSERT_FALSE(sinkRunning()) << "nothing plays yet";

  platform::log::ScopedCaptureSink logs;
  SoundPlayer player(*audio, SoundPlayer::applicationSoundsFolder());
  awaitVoid([&] { return player.warmUp(SoundTheme::chime, sink); });
  EXPECT_TRUE(platform::testing::pollUntil(sinkRunning, "the warmed-up sink to run"));

  for (const auto& record : logs.records()) ADD_FAILURE() << record.message;
}

}  // namespace
}  // namespace sayl
