#include "platform/audio/audio_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/audio/audio_error.h"
#include "platform/audio/testing/goertzel.h"

namespace platform::audio {
namespace {

using testing::goertzelPower;

// `frames` frames of a sine at `frequency` on every channel.
std::shared_ptr<PcmBuffer> tone(const FormatRef& format, std::uint32_t frames, double frequency,
                                std::uint64_t startFrame = 0) {
  auto buffer = PcmBuffer::make(format, frames);
  for (std::uint32_t c = 0; c < format->channelCount; ++c) {
    for (std::uint32_t i = 0; i < frames; ++i) {
      buffer->channelData(c)[i] =
          0.5f *
          static_cast<float>(std::sin(2 * std::numbers::pi * frequency *
                                      static_cast<double>(startFrame + i) / format->sampleRate));
    }
  }
  buffer->setFrameLength(frames);
  return buffer;
}

// Converts `total` frames in chunks of `chunk` frames (0: one piece), flushing at the end.
std::vector<float> convertInChunks(AudioConverter& converter, std::uint32_t total,
                                   std::uint32_t chunk, double frequency) {
  std::vector<float> result;
  if (chunk == 0) chunk = total;
  const FormatRef& to = converter.outputFormat();
  for (std::uint32_t start = 0; start < total; start += chunk) {
    const std::uint32_t frames = std::min(chunk, total - start);
    auto input = tone(converter.inputFormat(), frames, frequency, start);
    auto output = PcmBuffer::make(to, converter.outputCapacityFor(frames));
    converter.convert(*input, *output);
    result.insert(result.end(), output->samples(0).begin(), output->samples(0).end());
  }
  auto tail = PcmBuffer::make(to, 4096);
  converter.flush(*tail);
  result.insert(result.end(), tail->samples(0).begin(), tail->samples(0).end());
  return result;
}

struct ConversionCase {
  double fromRate;
  std::uint32_t fromChannels;
  double toRate;
  std::uint32_t toChannels;
  AudioConverter::Quality quality = AudioConverter::Quality::high;
};

class Conversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, ChunkedStreamMatchesOnePieceAndKeepsLengthAndFrequency) {
  const ConversionCase c = GetParam();
  const FormatRef from = makeFormat(c.fromRate, c.fromChannels);
  const FormatRef to = makeFormat(c.toRate, c.toChannels);
  const std::uint32_t total = static_cast<std::uint32_t>(c.fromRate);  // one second
  auto whole = AudioConverter::make(from, to, c.quality);
  auto chunked = AudioConverter::make(from, to, c.quality);
  ASSERT_NE(whole, nullptr);
  const std::vector<float> once = convertInChunks(*whole, total, 0, 1000);
  const std::vector<float> inChunks = convertInChunks(*chunked, total, 2048, 1000);

  // The resampler's state carries over: chunking changes nothing but rounding.
  ASSERT_EQ(once.size(), inChunks.size());
  for (std::size_t i = 0; i < once.size(); ++i) ASSERT_NEAR(once[i], inChunks[i], 1e-4) << i;
  EXPECT_NEAR(static_cast<double>(once.size()), c.toRate, 2);

  // Away from the edges, the tone is still a 1 kHz tone of amplitude 0.5.
  const std::span<const float> middle(once.data() + once.size() / 4, once.size() / 2);
  const double atTone = goertzelPower(middle, 1000, c.toRate);
  EXPECT_NEAR(atTone, 0.25 * 0.25, 0.01);
  EXPECT_LT(goertzelPower(middle, 3000, c.toRate), atTone / 1000);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, Conversion,
    ::testing::Values(ConversionCase{48000, 2, 16000, 1}, ConversionCase{44100, 1, 16000, 1},
                      ConversionCase{16000, 2, 16000, 1}, ConversionCase{16000, 1, 48000, 2},
                      ConversionCase{22050, 2, 16000, 2},
                      ConversionCase{44100, 2, 16000, 1, AudioConverter::Quality::veryHigh},
                      ConversionCase{16000, 1, 44100, 1, AudioConverter::Quality::veryHigh}));

TEST(AudioConverter, DownmixAveragesTheChannels) {
  auto converter = AudioConverter::make(makeFormat(16000, 2), makeFormat(16000, 1));
  auto stereo = PcmBuffer::make(makeFormat(16000, 2), 2);
  const std::vector<float> frames{1, 0, 0.25f, -0.75f};
  stereo->appendInterleaved(frames.data(), 2);
  auto mono = PcmBuffer::make(makeFormat(16000, 1), 2);
  EXPECT_EQ(converter->convert(*stereo, *mono), 2u);
  EXPECT_FLOAT_EQ(mono->channelData(0)[0], 0.5f);
  EXPECT_FLOAT_EQ(mono->channelData(0)[1], -0.25f);
}

TEST(AudioConverter, OffersNoConverterWithoutAChannelMapping) {
  struct Case {
    FormatRef from, to;
  };
  const Case cases[] = {
      {makeFormat(48000, 3), makeFormat(16000, 2)},
      {nullptr, makeFormat(16000, 1)},
      {makeFormat(48000, 1), nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(AudioConverter::make(c.from, c.to), nullptr);
  EXPECT_NE(AudioConverter::make(makeFormat(48000, 3), makeFormat(16000, 1)), nullptr);
}

TEST(AudioConverter, RejectsBuffersOfAnotherFormat) {
  auto converter = AudioConverter::make(makeFormat(48000, 2), makeFormat(16000, 1));
  auto wrongRate = tone(makeFormat(44100, 2), 100, 440);
  auto wrongChannels = tone(makeFormat(48000, 1), 100, 440);
  auto output = PcmBuffer::make(makeFormat(16000, 1), 100);
  auto stereoOutput = PcmBuffer::make(makeFormat(16000, 2), 100);
  auto input = tone(makeFormat(48000, 2), 100, 440);
  EXPECT_THROW(converter->convert(*wrongRate, *output), AudioError);
  EXPECT_THROW(converter->convert(*wrongChannels, *output), AudioError);
  EXPECT_THROW(converter->convert(*input, *stereoOutput), AudioError);
}

TEST(AudioConverter, OutputThatDoesNotFitComesOutAtTheNextCall) {
  auto converter = AudioConverter::make(makeFormat(48000, 1), makeFormat(16000, 1));
  std::uint32_t produced = 0;
  for (int i = 0; i < 10; ++i) {
    auto input = tone(makeFormat(48000, 1), 4800, 440, 4800u * i);
    auto small = PcmBuffer::make(makeFormat(16000, 1), 500);  // 1,600 would be due
    produced += converter->convert(*input, *small);
    EXPECT_EQ(small->frameLength(), 500u);
  }
  auto empty = PcmBuffer::make(makeFormat(48000, 1), 1);
  while (true) {
    auto rest = PcmBuffer::make(makeFormat(16000, 1), 4096);
    const std::uint32_t got = converter->convert(*empty, *rest) + converter->flush(*rest);
    produced += got;
    if (got == 0) break;
  }
  EXPECT_NEAR(produced, 16000, 2);
}

}  // namespace
}  // namespace platform::audio
