#include "whisper/shell/audio_resampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "platform/audio/audio_converter.h"
#include "platform/audio/audio_format.h"
#include "platform/audio/pcm_buffer.h"
#include "whisper/core/logging.h"
#include "whisper/core/whisper_error.h"

namespace audio_resampling_test {
namespace {

using ferrowind::Logging;
using platform::audio::AudioConverter;
using platform::audio::PcmBuffer;

// A 440 Hz tone of peak 0.5 on every channel.
std::shared_ptr<PcmBuffer> tone(double rate, std::uint32_t channels, std::uint32_t frames,
                                std::uint32_t firstFrame = 0) {
  auto buffer = PcmBuffer::make(platform::audio::makeFormat(rate, channels), std::max(frames, 1u));
  buffer->setFrameLength(frames);
  for (std::uint32_t c = 0; c < channels; ++c) {
    for (std::uint32_t i = 0; i < frames; ++i) {
      buffer->channelData(c)[i] =
          0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 440 * (firstFrame + i) / rate));
    }
  }
  return buffer;
}

// How far below the 16 kHz tone the error stays, in dB, away from the ends.
double errorBelowToneDb(std::span<const float> samples) {
  double signal = 0;
  double error = 0;
  for (std::size_t i = 800; i + 800 < samples.size(); ++i) {
    const double expected = 0.5 * std::sin(2 * std::numbers::pi * 440 * i / 16000);
    signal += expected * expected;
    error += (samples[i] - expected) * (samples[i] - expected);
  }
  return 10 * std::log10(signal / std::max(error, 1e-30));
}

class AudioResamplingTest : public ::testing::Test {
 protected:
  AudioResamplingTest() {
    Logging::shared().setLoggingCallback(
        [this](const std::string& line) { lines.push_back(line); });
    Logging::shared().setLogLevel(Logging::LogLevel::debug);
  }
  ~AudioResamplingTest() override {
    Logging::shared().setLoggingCallback(nullptr);
    Logging::shared().setLogLevel(Logging::LogLevel::none);
  }
  std::vector<std::string> lines;
};

TEST_F(AudioResamplingTest, AConvertedBufferHasRoomForTheFramesRoundedHalfToEven) {
  const struct {
    double from;
    double to;
    std::uint32_t frames;
    std::uint32_t capacity;
    const char* line;  // empty: a whole number needs no rounding
  } cases[] = {
      {32000, 16000, 883, 442,
       "Rounding buffer frame capacity from 441.5 to 442.0 to better fit new sample rate"},
      {32000, 16000, 881, 440,
       "Rounding buffer frame capacity from 440.5 to 440.0 to better fit new sample rate"},
      {48000, 16000, 1, 1,
       "Rounding buffer frame capacity from 0.3333333333333333 to 1.0 to better fit new sample "
       "rate"},
      {32000, 16000, 882, 441, ""},
  };
  for (const auto& c : cases) {
    lines.clear();
    const auto converter = AudioConverter::make(platform::audio::makeFormat(c.from, 1),
                                                platform::audio::makeFormat(c.to, 1));
    const auto converted = larkspur::resampleBuffer(*tone(c.from, 1, c.frames), *converter);
    EXPECT_EQ(converted->frameCapacity(), c.capacity) << c.frames;
    EXPECT_EQ(converted->sampleRate(), c.to);
    EXPECT_EQ(lines, std::string(c.line).empty() ? std::vector<std::string>{}
                                                 : std::vector<std::string>{c.line});
  }
}

TEST_F(AudioResamplingTest, ChunksOfOneStreamConvertAsTheWholeDoes) {
  const auto whole = larkspur::resampleAudio(*tone(44100, 1, 44100), 16000, 1);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->frameLength(), 16000u);
  EXPECT_GT(errorBelowToneDb(whole->samples(0)), 50);

  const auto converter = AudioConverter::make(platform::audio::makeFormat(44100, 1),
                                              platform::audio::makeFormat(16000, 1));
  std::vector<float> streamed;
  for (std::uint32_t first = 0; first < 44100; first += 4410) {
    const auto chunk = larkspur::resampleBuffer(*tone(44100, 1, 4410, first), *converter);
    streamed.insert(streamed.end(), chunk->samples(0).begin(), chunk->samples(0).end());
  }
  // What the resampler still holds is the stream's tail.
  auto tail = PcmBuffer::make(converter->outputFormat(), 1000);
  converter->flush(*tail);
  streamed.insert(streamed.end(), tail->samples(0).begin(), tail->samples(0).end());
  ASSERT_EQ(streamed.size(), 16000u);
  for (std::size_t i = 0; i < streamed.size(); ++i) {
    ASSERT_NEAR(streamed[i], whole->samples(0)[i], 1e-6) << i;
  }
}

TEST_F(AudioResamplingTest, ChannelsAreMixedDownOrCopiedUp) {
  const auto mixed = larkspur::resampleAudio(*tone(48000, 2, 48000), 16000, 1);
  ASSERT_NE(mixed, nullptr);
  EXPECT_EQ(mixed->channelCount(), 1u);
  EXPECT_GT(errorBelowToneDb(mixed->samples(0)), 50);
  const auto copied = larkspur::resampleAudio(*tone(16000, 1, 16000), 16000, 2);
  ASSERT_NE(copied, nullptr);
  ASSERT_EQ(copied->frameLength(), 16000u);
  for (std::uint32_t i = 0; i < 16000; ++i) {
    ASSERT_EQ(copied->channelData(0)[i], copied->channelData(1)[i]) << i;
  }
}

TEST_F(AudioResamplingTest, FailuresAreNamed) {
  const struct {
    const char* name;
    std::shared_ptr<PcmBuffer> buffer;
    double rate;
    std::uint32_t channels;
    const char* line;
  } cases[] = {
      {"no rate", tone(44100, 1, 100), 0, 1, "Failed to create output audio format"},
      {"two channels to six", tone(44100, 2, 100), 16000, 6, "Failed to create audio converter"},
      {"empty", tone(44100, 1, 0), 16000, 1,
       "Failed to resample buffer: Failed to create converted buffer"},
  };
  for (const auto& c : cases) {
    lines.clear();
    EXPECT_EQ(larkspur::resampleAudio(*c.buffer, c.rate, c.channels), nullptr) << c.name;
    EXPECT_EQ(lines, std::vector<std::string>{c.line}) << c.name;
  }

  // A buffer the converter does not take is refused, not misread.
  const auto converter = AudioConverter::make(platform::audio::makeFormat(44100, 1),
                                              platform::audio::makeFormat(16000, 1));
  try {
    larkspur::resampleBuffer(*tone(48000, 1, 100), *converter);
    ADD_FAILURE() << "converted a buffer of another rate";
  } catch (const ferrowind::WhisperError& error) {
    EXPECT_EQ(error.kind(), ferrowind::WhisperErrorKind::audioProcessingFailed);
  }
}

}  // namespace
}  // namespace audio_resampling_test
