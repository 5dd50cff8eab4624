#include "whisper/decoding/audio_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "platform/ml/ml_multi_array.h"

namespace audio_window_test {
namespace {

using Ranges = std::vector<std::pair<std::int64_t, std::int64_t>>;

TEST(SeekClipRanges, PairsTheClipTimestampsInSamples) {
  struct Case {
    std::vector<float> clips;
    std::int64_t length;
    Ranges ranges;
  };
  const std::vector<Case> cases = {
      {{}, 480000, {{0, 480000}}},
      {{1.5f}, 480000, {{24000, 480000}}},
      {{0, 10, 20}, 480000, {{0, 160000}, {320000, 480000}}},
      {{0.00003f}, 100, {{0, 100}}},
      // Clips outside the audio are held to it.
      {{40, 50}, 480000, {{480000, 480000}}},
      {{-3, 2}, 480000, {{0, 32000}}},
      {{1, NAN}, 480000, {{16000, 0}}},
  };
  for (const Case& c : cases) {
    larkspur::DecodingOptions options;
    options.clipTimestamps = c.clips;
    EXPECT_EQ(larkspur::seekClipRanges(options, c.length), c.ranges)
        << ::testing::PrintToString(c.clips);
  }
}

TEST(PadOrTrimAudio, CutsOneWindowAndFillsItWithZeros) {
  std::vector<float> samples(100);
  std::iota(samples.begin(), samples.end(), 1.0f);
  const auto padded = larkspur::padOrTrimAudio(samples, 0, 480000);
  ASSERT_TRUE(padded);
  EXPECT_EQ(padded->shape(), std::vector<std::int64_t>{480000});
  EXPECT_EQ(padded->value(99), 100.0);
  EXPECT_EQ(padded->value(100), 0.0);
  EXPECT_EQ(padded->value(479999), 0.0);
  const auto cut = larkspur::padOrTrimAudio(samples, 50, 10);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->value(0), 51.0);
  EXPECT_EQ(cut->value(9), 60.0);
  EXPECT_FALSE(larkspur::padOrTrimAudio(samples, 100, 10));
  EXPECT_FALSE(larkspur::padOrTrimAudio(samples, -1, 10));
  EXPECT_FALSE(larkspur::padOrTrimAudio({}, 0, 10));
  EXPECT_FALSE(larkspur::padOrTrimAudio(samples, 0, -5));
}

}  // namespace
}  // namespace audio_window_test
