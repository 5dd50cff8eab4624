#include "engine/foundation/audio_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <deque>

#include "engine/foundation/testing/audio_files.h"
#include "platform/audio/audio_error.h"
#include "platform/log/capture_sink.h"
#include "platform/log/log_settings.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace {

using platform::audio::FormatRef;
using platform::audio::makeFormat;
using platform::audio::PcmBuffer;

std::shared_ptr<PcmBuffer> bufferOf(double rate, std::uint32_t channels, std::uint32_t frames,
                                    const std::function<float(std::uint32_t, std::uint32_t)>& f) {
  auto buffer = PcmBuffer::make(makeFormat(rate, channels), frames);
  for (std::uint32_t c = 0; c < channels; ++c) {
    for (std::uint32_t i = 0; i < frames; ++i) buffer->channelData(c)[i] = f(c, i);
  }
  buffer->setFrameLength(frames);
  return buffer;
}

// Root-mean-square difference over the interior, relative to the reference's level; the edges
// are left out because resamplers fade in and out differently there.
double relativeDifference(const std::vector<float>& ours, const std::vector<float>& reference) {
  const std::size_t n = std::min(ours.size(), reference.size());
  const std::size_t edge = 200;
  double difference = 0;
  double level = 0;
  for (std::size_t i = edge; i + edge < n; ++i) {
    difference += (ours[i] - reference[i]) * (ours[i] - reference[i]);
    level += reference[i] * reference[i];
  }
  return std::sqrt(difference / level);
}

// A reader that delivers scripted blocks and then fails or ends early.
class ScriptedReader final : public AudioBlockReader {
 public:
  ScriptedReader(std::uint64_t length, std::deque<std::function<std::uint32_t(PcmBuffer&)>> reads)
      : format_(makeFormat(16000, 1)), length_(length), reads_(std::move(reads)) {}
  const FormatRef& processingFormat() const override { return format_; }
  std::uint64_t lengthInFrames() const override { return length_; }
  std::uint32_t read(PcmBuffer& buffer) override {
    auto next = std::move(reads_.front());
    reads_.pop_front();
    return next(buffer);
  }

 private:
  FormatRef format_;
  std::uint64_t length_;
  std::deque<std::function<std::uint32_t(PcmBuffer&)>> reads_;
};

std::uint32_t fillOnes(PcmBuffer& buffer) {
  std::fill(buffer.channelData(0), buffer.channelData(0) + buffer.frameCapacity(), 1.0f);
  buffer.setFrameLength(buffer.frameCapacity());
  return buffer.frameCapacity();
}

std::uint32_t failRead(PcmBuffer&) {
  throw platform::audio::AudioError(platform::audio::AudioErrorKind::fileFailed,
                                    "Could not read audio file: damaged block");
}

std::uint32_t endEarly(PcmBuffer& buffer) {
  buffer.setFrameLength(0);
  return 0;
}

class AudioConverterTest : public ::testing::Test {
 protected:
  platform::testing::TemporaryFolder folder_;
  AudioConverter converter_;
};

TEST_F(AudioConverterTest, MonoFloatAtTheTargetRateComesBackUnchanged) {
  const auto path = folder_ / "mono16k.wav";
  testing::writeWav(path, 16000, 1, 20000, [](std::uint32_t c, std::uint32_t i) {
    return testing::testSignal(c, i, 16000);
  });
  const auto samples = converter_.resampleAudioFile(path);
  ASSERT_EQ(samples.size(), 20000u);
  for (std::uint32_t i = 0; i < 20000; ++i) ASSERT_EQ(samples[i], testing::testSignal(0, i, 16000));
}

TEST_F(AudioConverterTest, EmptyFileGivesNoSamples) {
  const auto path = folder_ / "empty.wav";
  testing::writeWav(path, 44100, 2, 0, [](std::uint32_t, std::uint32_t) { return 0.0f; });
  EXPECT_TRUE(converter_.resampleAudioFile(path).empty());
}

TEST_F(AudioConverterTest, MissingFileThrowsThePlatformError) {
  EXPECT_THROW(converter_.resampleAudioFile(folder_ / "absent.wav"), platform::audio::AudioError);
}

// The reference nobody here wrote: sox's own rate conversion and channel mix of the same file.
TEST_F(AudioConverterTest, MatchesSox) {
  struct Case {
    const char* name;
    double rate;
    std::uint32_t channels;
  };
  const std::vector<Case> cases{{"stereo44k.wav", 44100, 2}, {"mono8k.wav", 8000, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto input = folder_ / c.name;
    const auto frames = static_cast<std::uint32_t>(c.rate * 3);
    testing::writeWav(input, c.rate, c.channels, frames, [&](std::uint32_t ch, std::uint32_t i) {
      return testing::testSignal(ch, i, c.rate);
    });
    const auto reference = folder_ / (std::string("sox-") + c.name);
    const std::string command = "sox '" + input.string() +
                                "' -e floating-point -b 32 -c 1 -r 16000 '" + reference.string() +
                                "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    const auto ours = converter_.resampleAudioFile(input);
    const auto theirs = testing::readFirstChannel(reference);
    EXPECT_NEAR(static_cast<double>(ours.size()), static_cast<double>(theirs.size()), 2.0);
    EXPECT_LT(relativeDifference(ours, theirs), 2e-3);
  }
}

TEST_F(AudioConverterTest, ReadErrorAfterTheFirstBlockIsAnError) {
  ScriptedReader reader(3 * 16000, {fillOnes, failRead});
  EXPECT_THROW(converter_.resampleAudio(reader), platform::audio::AudioError);
}

TEST_F(AudioConverterTest, ReadErrorOnTheFirstBlockIsThrown) {
  ScriptedReader reader(16000, {failRead});
  EXPECT_THROW(converter_.resampleAudio(reader), platform::audio::AudioError);
}

TEST_F(AudioConverterTest, AudioEndingBeforeItsLengthIsKeptWithAWarning) {
  const auto saved = platform::log::logSettings();
  platform::log::setLogSettings({platform::log::Level::debug, false, false});
  const platform::log::ScopedCaptureSink capture;
  AppLogger::setMirrorsToConsole(false);
  ScriptedReader reader(3 * 16000, {fillOnes, endEarly});
  const auto samples = converter_.resampleAudio(reader);
  AppLogger::setMirrorsToConsole(true);
  platform::log::setLogSettings(saved);

  EXPECT_EQ(samples.size(), 16000u);
  ASSERT_EQ(capture.records().size(), 1u);
  EXPECT_EQ(capture.records()[0].message,
            "Audio ended after 16000 of 48000 frames; keeping what was read");
}

TEST_F(AudioConverterTest, FourChannelsAreAveragedAndInterpolated) {
  const auto buffer = bufferOf(48000, 4, 4800, [](std::uint32_t c, std::uint32_t i) {
    return static_cast<float>(c + 1) * 0.01f * static_cast<float>(i % 97);
  });
  const auto samples = converter_.convertBuffer(*buffer, converter_.targetFormat());
  ASSERT_EQ(samples.size(), 1600u);
  for (std::uint32_t i = 0; i < 1600; ++i) {
    const std::uint32_t frame = 3 * i;
    float sum = 0;
    for (std::uint32_t c = 0; c < 4; ++c) sum += buffer->channelData(c)[frame];
    ASSERT_FLOAT_EQ(samples[i], sum * 0.25f) << i;
  }
}

TEST_F(AudioConverterTest, ThreeChannelsAtTheTargetRateAreJustAveraged) {
  const auto buffer = bufferOf(16000, 3, 10, [](std::uint32_t c, std::uint32_t i) {
    return static_cast<float>(c * 10 + i);
  });
  const auto samples = converter_.resampleBuffer(*buffer);
  ASSERT_EQ(samples.size(), 10u);
  for (std::uint32_t i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(samples[i], (30.0f + 3 * i) / 3.0f);
}

TEST_F(AudioConverterTest, ManualUpsamplingCopiesTheLastFrame) {
  const auto buffer =
      bufferOf(8000, 3, 10, [](std::uint32_t, std::uint32_t i) { return static_cast<float>(i); });
  const auto samples = converter_.convertBuffer(*buffer, converter_.targetFormat());
  ASSERT_EQ(samples.size(), 20u);
  EXPECT_FLOAT_EQ(samples[1], 0.5f);
  EXPECT_FLOAT_EQ(samples[18], 9.0f);
  EXPECT_FLOAT_EQ(samples[19], 9.0f);
}

TEST_F(AudioConverterTest, DebugLinesDescribeEachConversion) {
  const auto saved = platform::log::logSettings();
  platform::log::setLogSettings({platform::log::Level::debug, false, false});
  const platform::log::ScopedCaptureSink capture;
  const AudioConverter verbose(nullptr, true);
  verbose.convertBuffer(*bufferOf(48000, 4, 480, [](auto, auto) { return 0.0f; }),
                        verbose.targetFormat());
  verbose.convertBuffer(*bufferOf(48000, 1, 480, [](auto, auto) { return 0.0f; }),
                        verbose.targetFormat());
  platform::log::setLogSettings(saved);

  const auto records = capture.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].message, "Manual resampling: 4 channels → mono, 48000.0Hz → 16000.0Hz");
  EXPECT_TRUE(records[1].message.starts_with("Audio conversion: 480 samples → "))
      << records[1].message;
  EXPECT_EQ(records[1].category, "AudioConverter");
}

TEST_F(AudioConverterTest, SamplesAndBuffers) {
  EXPECT_TRUE(converter_.resampleSamples({}, 44100).empty());
  const std::vector<float> same{0.1f, 0.2f, 0.3f};
  EXPECT_EQ(converter_.resampleSamples(same, 16000), same);

  const auto stereo = bufferOf(48000, 2, 4800, [](std::uint32_t c, std::uint32_t i) {
    return testing::testSignal(c, i, 48000);
  });
  const auto converted = converter_.resampleBuffer(*stereo);
  EXPECT_NEAR(static_cast<double>(converted.size()), 1600.0, 2.0);
  const auto mono = bufferOf(16000, 1, 5, [](auto, std::uint32_t i) { return float(i); });
  EXPECT_EQ(converter_.resampleBuffer(*mono), (std::vector<float>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(converter_.matchesTargetFormat(*makeFormat(16000, 1)));
  EXPECT_FALSE(converter_.matchesTargetFormat(*makeFormat(16000, 2)));
  EXPECT_FALSE(converter_.matchesTargetFormat(*makeFormat(44100, 1)));
}

TEST_F(AudioConverterTest, TargetRate) {
  EXPECT_EQ(AudioConverter().targetFormat()->sampleRate, 16000);
  EXPECT_EQ(AudioConverter(24000.0).targetFormat()->sampleRate, 24000);
  EXPECT_EQ(AudioConverter(makeFormat(22050, 1)).targetFormat()->sampleRate, 22050);
  for (const double bad : {0.0, -1.0, static_cast<double>(NAN), static_cast<double>(INFINITY)}) {
    try {
      AudioConverter converter(bad);
      ADD_FAILURE() << bad;
    } catch (const AudioConverterError& error) {
      EXPECT_EQ(error.kind(), AudioConverterErrorKind::failedToCreateSourceFormat);
    }
  }
}

}  // namespace
}  // namespace corvane
