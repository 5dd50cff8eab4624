#include "whisper/shell/vad_audio_chunker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "whisper/shell/voice_activity_detector.h"

namespace vad_audio_chunker_test {
namespace {

using larkspur::AudioChunk;
using larkspur::VADAudioChunker;
using Range = std::pair<std::int64_t, std::int64_t>;

// Loud speech-like tone everywhere but the given sample ranges.
std::vector<float> toneWithSilences(std::int64_t length, const std::vector<Range>& silences) {
  std::vector<float> samples(static_cast<std::size_t>(length));
  for (std::int64_t i = 0; i < length; ++i) {
    samples[i] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 300.0 * i / 16000));
  }
  for (const auto& [start, end] : silences) {
    std::fill(samples.begin() + start, samples.begin() + end, 0.0f);
  }
  return samples;
}

std::vector<Range> rangesOf(const std::vector<AudioChunk>& chunks) {
  std::vector<Range> ranges;
  for (const auto& chunk : chunks) {
    ranges.emplace_back(
        chunk.seekOffsetIndex,
        chunk.seekOffsetIndex + static_cast<std::int64_t>(chunk.audioSamples.size()));
  }
  return ranges;
}

TEST(VADAudioChunker, EverySampleLandsInExactlyOneChunk) {
  struct Case {
    const char* name;
    std::int64_t length;
    std::vector<Range> silences;
    std::vector<Range> expected;
  };
  const Case cases[] = {
      {"one window", 480000, {}, {{0, 480000}}},
      // The sample after two full windows of speech is a chunk too.
      {"speech throughout", 960001, {}, {{0, 480000}, {480000, 960000}, {960000, 960001}}},
      // Frames 38 to 61 of the second half of the first candidate are silent: the cut is at
      // the middle frame, 240000 + 50 x 1600.
      {"one silence",
       800000,
       {{240000 + 38 * 1600, 240000 + 62 * 1600}},
       {{0, 320000}, {320000, 800000}}},
      // Half a second of speech after the last cut, less than the padding: a chunk, not dropped.
      {"short tail after a cut", 968000, {}, {{0, 480000}, {480000, 960000}, {960000, 968000}}},
  };
  for (const Case& c : cases) {
    VADAudioChunker chunker;
    const auto samples = toneWithSilences(c.length, c.silences);
    const auto chunks = chunker.chunkAll(samples, 480000, larkspur::DecodingOptions{});
    EXPECT_EQ(rangesOf(chunks), c.expected) << c.name;
    for (const auto& chunk : chunks) {
      EXPECT_TRUE(std::equal(chunk.audioSamples.begin(), chunk.audioSamples.end(),
                             samples.begin() + chunk.seekOffsetIndex))
          << c.name;
    }
  }
}

TEST(VADAudioChunker, ClipRangesAreChunkedOneByOne) {
  larkspur::DecodingOptions options;
  options.clipTimestamps = {0, 10, 20};
  const auto samples = toneWithSilences(16000 * 40, {});
  VADAudioChunker chunker;
  EXPECT_EQ(rangesOf(chunker.chunkAll(samples, 480000, options)),
            (std::vector<Range>{{0, 160000}, {320000, 640000}}));
  // Audio that fits one window is one chunk whatever the clips say.
  EXPECT_EQ(rangesOf(chunker.chunkAll(std::vector<float>(1000), 480000, options)),
            (std::vector<Range>{{0, 1000}}));
}

}  // namespace
}  // namespace vad_audio_chunker_test
