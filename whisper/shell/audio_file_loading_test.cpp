#include "whisper/shell/audio_file_loading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "platform/audio/audio_file.h"
#include "platform/audio/audio_format.h"
#include "platform/audio/pcm_buffer.h"
#include "platform/testing/temporary_folder.h"
#include "whisper/core/logging.h"
#include "whisper/core/whisper_error.h"

namespace audio_file_loading_test {
namespace {

namespace fs = std::filesystem;
using larkspur::AudioInputConfig;

constexpr double toneHz = 440;

// A 440 Hz tone of peak 0.5 on channel 0 and of peak 0.25 on every other channel, in phase.
fs::path writeTone(const fs::path& path, double rate, std::uint32_t channels, double seconds) {
  platform::audio::AudioFileWriter writer(path, {.sampleRate = rate, .channelCount = channels});
  const auto frames = static_cast<std::uint32_t>(seconds * rate);
  auto buffer = platform::audio::PcmBuffer::make(writer.processingFormat(), frames);
  buffer->setFrameLength(frames);
  for (std::uint32_t c = 0; c < channels; ++c) {
    const float peak = c == 0 ? 0.5f : 0.25f;
    for (std::uint32_t i = 0; i < frames; ++i) {
      buffer->channelData(c)[i] =
          peak * static_cast<float>(std::sin(2 * std::numbers::pi * toneHz * i / rate));
    }
  }
  writer.write(*buffer);
  writer.close();
  return path;
}

// How far below the tone the error stays, in dB, away from the ends where the filter settles.
double errorBelowToneDb(const std::vector<float>& samples, double startSeconds) {
  double signal = 0;
  double error = 0;
  for (std::size_t i = 800; i + 800 < samples.size(); ++i) {
    const double t = startSeconds + static_cast<double>(i) / 16000;
    const double expected = 0.5 * std::sin(2 * std::numbers::pi * toneHz * t);
    signal += expected * expected;
    error += (samples[i] - expected) * (samples[i] - expected);
  }
  return 10 * std::log10(signal / std::max(error, 1e-30));
}

TEST(AudioFileLoading, EveryRateAndLayoutBecomesTheSameCleanTone) {
  platform::testing::TemporaryFolder folder;
  for (const double rate : {8000.0, 16000.0, 44100.0, 48000.0}) {
    for (const std::uint32_t channels : {1u, 2u, 6u}) {
      const std::string name =
          std::to_string(static_cast<int>(rate)) + "-" + std::to_string(channels);
      const fs::path file = writeTone(folder / (name + ".wav"), rate, channels, 3);
      // Small reads as well as one large one: each read is fed once, so the two agree.
      for (const std::uint32_t readSize : {1000u, 1323000u}) {
        const auto samples = larkspur::loadAudioAsFloatArray(file, AudioInputConfig::SumChannels{},
                                                             {}, {}, readSize);
        EXPECT_NEAR(static_cast<double>(samples.size()), 48000, 1) << name;
        EXPECT_GT(errorBelowToneDb(samples, 0), 50) << name << " read " << readSize;
      }
    }
  }
}

TEST(AudioFileLoading, ARangeLoadsOnlyItsPartAndAnEndPastTheFileIsCut) {
  platform::testing::TemporaryFolder folder;
  const fs::path file = writeTone(folder / "tone.wav", 44100, 2, 3);
  const auto middle =
      larkspur::loadAudioAsFloatArray(file, AudioInputConfig::SumChannels{}, 1.0, 2.0);
  EXPECT_NEAR(static_cast<double>(middle.size()), 16000, 1);
  EXPECT_GT(errorBelowToneDb(middle, 1.0), 50);
  const auto tail =
      larkspur::loadAudioAsFloatArray(file, AudioInputConfig::SumChannels{}, 2.5, 10.0);
  EXPECT_NEAR(static_cast<double>(tail.size()), 8000, 1);
}

TEST(AudioFileLoading, ImpossibleRangesAndReadSizesAreRefused) {
  platform::testing::TemporaryFolder folder;
  const fs::path file = writeTone(folder / "tone.wav", 16000, 1, 1);
  struct Case {
    const char* name;
    std::optional<double> start;
    std::optional<double> end;
    std::uint32_t readSize;
  };
  const Case cases[] = {
      {"start after end", 0.8, 0.2, 1000},
      {"start past the file", 5.0, std::nullopt, 1000},
      {"negative start", -1.0, std::nullopt, 1000},
      {"no read size", std::nullopt, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    try {
      larkspur::loadAudioAsFloatArray(file, AudioInputConfig::SumChannels{}, c.start, c.end,
                                      c.readSize);
      ADD_FAILURE() << c.name;
    } catch (const ferrowind::WhisperError& error) {
      EXPECT_EQ(error.kind(), ferrowind::WhisperErrorKind::loadAudioFailed) << c.name;
    }
  }
  EXPECT_THROW(
      larkspur::loadAudioAsFloatArray(folder / "missing.wav", AudioInputConfig::SumChannels{}),
      ferrowind::WhisperError);
}

TEST(AudioFileLoading, ChannelModesPickOrMixChannels) {
  auto buffer = platform::audio::PcmBuffer::make(platform::audio::makeFormat(16000, 2), 4);
  buffer->setFrameLength(4);
  const float left[] = {0.5f, -0.5f, 0.25f, 0};
  const float right[] = {0.5f, -0.5f, 0.25f, 0};
  std::copy(std::begin(left), std::end(left), buffer->channelData(0));
  std::copy(std::begin(right), std::end(right), buffer->channelData(1));
  buffer->channelData(1)[3] = 0.1f;
  struct Case {
    const char* name;
    AudioInputConfig::ChannelMode mode;
    std::vector<float> expected;
  };
  const std::vector<float> leftOnly(std::begin(left), std::end(left));
  const std::vector<float> rightOnly = {0.5f, -0.5f, 0.25f, 0.1f};
  const Case cases[] = {
      {"channel 1", AudioInputConfig::SpecificChannel{1}, rightOnly},
      {"channel 5 of two", AudioInputConfig::SpecificChannel{5}, leftOnly},
      {"no valid index", AudioInputConfig::SumChannels{std::vector<int>{7, 9}}, leftOnly},
      {"both, scaled to the loudest",
       AudioInputConfig::SumChannels{std::vector<int>{}},
       {0.5f, -0.5f, 0.25f, 0.05f}},
  };
  for (const Case& c : cases) {
    const auto mixed = larkspur::mixToMono(*buffer, c.mode);
    ASSERT_EQ(mixed.size(), 4u) << c.name;
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(mixed[i], c.expected[i], 1e-6) << c.name;
  }
  auto silent = platform::audio::PcmBuffer::make(platform::audio::makeFormat(16000, 2), 3);
  silent->setFrameLength(3);
  std::fill_n(silent->channelData(0), 3, 0.0f);
  std::fill_n(silent->channelData(1), 3, 0.0f);
  EXPECT_EQ(larkspur::mixToMono(*silent, AudioInputConfig::SumChannels{}),
            std::vector<float>(3, 0.0f));
}

TEST(AudioFileLoading, BuffersHoldTheRangesFramesConvertedOrAsTheyAre) {
  platform::testing::TemporaryFolder folder;
  const fs::path stereo = writeTone(folder / "stereo.wav", 44100, 2, 10);
  const auto converted = larkspur::loadAudio(stereo, AudioInputConfig::SumChannels{});
  ASSERT_NE(converted, nullptr);
  EXPECT_EQ(converted->sampleRate(), 16000);
  EXPECT_EQ(converted->channelCount(), 1u);
  EXPECT_EQ(converted->frameLength(), 160000u);
  const std::vector<float> convertedSamples(converted->samples(0).begin(),
                                            converted->samples(0).end());
  EXPECT_GT(errorBelowToneDb(convertedSamples, 0), 50);

  // A file already in the engine's format is read without the resampler touching it.
  const fs::path mono = writeTone(folder / "mono.wav", 16000, 1, 2);
  const auto direct = larkspur::loadAudio(mono, AudioInputConfig::SumChannels{}, 0.5, 1.5);
  const auto whole = platform::audio::AudioFileReader::readAll(mono);
  ASSERT_EQ(direct->frameLength(), 16000u);
  for (std::uint32_t i = 0; i < direct->frameLength(); ++i) {
    ASSERT_EQ(direct->channelData(0)[i], whole->channelData(0)[8000 + i]) << i;
  }
}

// Log lines of one test, at debug level.
class AudioFileLoadingLog : public ::testing::Test {
 protected:
  AudioFileLoadingLog() {
    ferrowind::Logging::shared().setLoggingCallback(
        [this](const std::string& line) { lines.push_back(line); });
    ferrowind::Logging::shared().setLogLevel(ferrowind::Logging::LogLevel::debug);
  }
  ~AudioFileLoadingLog() override {
    ferrowind::Logging::shared().setLoggingCallback(nullptr);
    ferrowind::Logging::shared().setLogLevel(ferrowind::Logging::LogLevel::none);
  }
  std::vector<std::string> lines;
  platform::testing::TemporaryFolder folder;
};

TEST_F(AudioFileLoadingLog, AnOpenFileLoadsItsRangeAndReadsOnBehindIt) {
  const fs::path stereo = writeTone(folder / "stereo.wav", 44100, 2, 3);
  platform::audio::AudioFileReader file(stereo);
  const auto buffer = larkspur::loadAudio(file, AudioInputConfig::SumChannels{}, 1.0, 2.0, 1000);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->frameLength(), 16000u);
  const std::vector<float> samples(buffer->samples(0).begin(), buffer->samples(0).end());
  EXPECT_GT(errorBelowToneDb(samples, 1.0), 50);
  EXPECT_EQ(file.framePosition(), 88200u);
  // The file's details, the buffer's, then the memory in use.
  ASSERT_GE(lines.size(), 3u);
  const std::vector<std::string> details(lines.end() - 3, lines.end() - 1);
  EXPECT_EQ(details, (std::vector<std::string>{
                         "Audio source details - Sample Rate: 44100.0 Hz, Channel Count: 2, "
                         "Frame Length: 132300, Duration: 3.0s",
                         "Audio buffer details - Sample Rate: 16000.0 Hz, Channel Count: 1, "
                         "Frame Length: 16000, Duration: 1.0s"}));
  EXPECT_TRUE(lines.back().starts_with("After loadAudio function - Memory usage: "))
      << lines.back();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Resampling 1.00 seconds of audio"), 1);
}

TEST_F(AudioFileLoadingLog, ARangeOfAnOpenFileIsResampledFromItsReadPosition) {
  const fs::path stereo = writeTone(folder / "stereo.wav", 44100, 2, 3);
  const struct {
    const char* name;
    std::uint64_t position;
    std::optional<std::uint64_t> frameCount;
    double rate;
    std::uint32_t channels;
    std::uint32_t frames;
  } cases[] = {
      {"one second at 16 kHz", 44100, 44100, 16000, 1, 16000},
      {"to the end when no count is given", 44100, std::nullopt, 16000, 1, 32000},
      {"a count past the end is cut", 88200, 441000, 16000, 1, 16000},
      {"two channels at 48 kHz", 0, 44100, 48000, 2, 48000},
      {"nothing left", 132300, 100, 16000, 1, 0},
  };
  for (const auto& c : cases) {
    platform::audio::AudioFileReader file(stereo);
    file.seek(c.position);
    const auto buffer = larkspur::resampleAudio(
        file, c.rate, c.channels, AudioInputConfig::SumChannels{}, c.frameCount, 1000);
    ASSERT_NE(buffer, nullptr) << c.name;
    EXPECT_EQ(buffer->sampleRate(), c.rate) << c.name;
    EXPECT_EQ(buffer->channelCount(), c.channels) << c.name;
    EXPECT_EQ(buffer->frameLength(), c.frames) << c.name;
    if (c.rate == 16000 && c.frames > 0) {
      const std::vector<float> samples(buffer->samples(0).begin(), buffer->samples(0).end());
      EXPECT_GT(errorBelowToneDb(samples, static_cast<double>(c.position) / 44100), 50) << c.name;
    }
  }
  lines.clear();
  platform::audio::AudioFileReader file(stereo);
  EXPECT_EQ(larkspur::resampleAudio(file, 0, 1, AudioInputConfig::SumChannels{}, 100, 1000),
            nullptr);
  EXPECT_EQ(lines, std::vector<std::string>{"Failed to create output audio format"});
}

TEST_F(AudioFileLoadingLog, AnAsynchronousLoadGivesTheWholeFileOrItsError) {
  const fs::path stereo = writeTone(folder / "stereo.wav", 48000, 2, 2);
  auto loading = larkspur::loadAudioAsync(stereo);
  const auto buffer = loading.get();
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->frameLength(), 32000u);
  const std::vector<float> samples(buffer->samples(0).begin(), buffer->samples(0).end());
  EXPECT_GT(errorBelowToneDb(samples, 0), 50);

  auto missing = larkspur::loadAudioAsync(folder / "missing.wav");
  try {
    missing.get();
    ADD_FAILURE() << "loaded a missing file";
  } catch (const ferrowind::WhisperError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Resource path does not exist " + (folder / "missing.wav").string());
  }
}

TEST(AudioFileLoading, AMissingFileIsNamed) {
  platform::testing::TemporaryFolder folder;
  const fs::path missing = folder / "missing.wav";
  for (const auto& load : std::vector<std::function<void()>>{
           [&] { larkspur::loadAudio(missing, AudioInputConfig::SumChannels{}); },
           [&] { larkspur::loadAudioAsFloatArray(missing, AudioInputConfig::SumChannels{}); }}) {
    try {
      load();
      ADD_FAILURE();
    } catch (const ferrowind::WhisperError& error) {
      EXPECT_EQ(error.kind(), ferrowind::WhisperErrorKind::loadAudioFailed);
      EXPECT_EQ(std::string(error.what()), "Resource path does not exist " + missing.string());
    }
  }
}

TEST(AudioFileLoading, ManyFilesGiveOneOutcomeEachInTheirOrder) {
  platform::testing::TemporaryFolder folder;
  const std::vector<fs::path> paths = {writeTone(folder / "a.wav", 8000, 1, 1),
                                       folder / "missing.wav",
                                       writeTone(folder / "c.wav", 48000, 2, 2)};
  const auto outcomes = larkspur::loadAudio(paths, AudioInputConfig::SumChannels{});
  ASSERT_EQ(outcomes.size(), 3u);
  EXPECT_FALSE(outcomes[0].error);
  EXPECT_NEAR(static_cast<double>(outcomes[0].samples.size()), 16000, 1);
  EXPECT_TRUE(outcomes[1].error);
  EXPECT_FALSE(outcomes[2].error);
  EXPECT_NEAR(static_cast<double>(outcomes[2].samples.size()), 32000, 1);
}

TEST(AudioFileLoading, ABufferIsTakenInChunksAndClearedBehind) {
  auto buffer = platform::audio::PcmBuffer::make(platform::audio::makeFormat(16000, 1), 3000);
  buffer->setFrameLength(2500);
  for (std::uint32_t i = 0; i < 2500; ++i) buffer->channelData(0)[i] = static_cast<float>(i + 1);
  const auto samples = larkspur::convertBufferToArray(*buffer, 1024);
  ASSERT_EQ(samples.size(), 2500u);
  for (std::uint32_t i = 0; i < 2500; ++i) {
    ASSERT_EQ(samples[i], static_cast<float>(i + 1)) << i;
    ASSERT_EQ(buffer->channelData(0)[i], 0.0f) << i;
  }
  EXPECT_EQ(buffer->frameLength(), 2500u);
  for (const std::int64_t chunkSize : {0, -3}) {
    EXPECT_THROW(larkspur::convertBufferToArray(*buffer, chunkSize), ferrowind::WhisperError)
        << chunkSize;
  }
}

}  // namespace
}  // namespace audio_file_loading_test
