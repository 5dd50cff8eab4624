#include "engine/asr/streaming/eou_mel_front_end.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "engine/asr/streaming/streaming_chunk_size.h"
#include "engine/foundation/testing/mel_reference.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace eou_mel_front_end_test {

std::vector<float> speechLike(int samples, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<float> noise(0.0f, 0.05f);
  std::vector<float> signal(static_cast<std::size_t>(samples));
  for (int n = 0; n < samples; ++n) {
    const double t = n / 16000.0;
    signal[static_cast<std::size_t>(n)] = static_cast<float>(
        0.4 * std::sin(2 * M_PI * 220 * t) + 0.2 * std::sin(2 * M_PI * 1870 * t) + noise(random));
  }
  return signal;
}

// numpy's features of `signal` with this front end's settings, frame-major.
std::vector<float> numpyFeatures(const platform::testing::TemporaryFolder& folder,
                                 const std::vector<float>& signal) {
  return testing::numpyMelFeatures(folder.path(), signal, testing::kRecognizerMelSettings);
}

TEST(EouMelFrontEndTest, MatchesNumpyForEveryChunkSize) {
  const platform::testing::TemporaryFolder folder;
  EouMelFrontEnd frontEnd;
  unsigned seed = 1;
  for (const auto size :
       {StreamingChunkSize::ms160, StreamingChunkSize::ms320, StreamingChunkSize::ms1280}) {
    const StreamingChunkGeometry geometry = streamingChunkGeometry(size);
    SCOPED_TRACE(geometry.label);
    const auto signal = speechLike(geometry.chunkSamples, seed++);
    const auto ours = frontEnd.compute(signal, 0.0f);
    ASSERT_EQ(ours.validFrames, geometry.melFrames);
    ASSERT_EQ(ours.totalFrames, geometry.melFrames);
    const auto reference = numpyFeatures(folder, signal);
    const auto frames = static_cast<std::size_t>(geometry.melFrames);
    ASSERT_EQ(reference.size(), frames * EouMelFrontEnd::bands);
    double worst = 0;
    for (std::size_t i = 0; i < frames; ++i) {
      for (std::size_t m = 0; m < EouMelFrontEnd::bands; ++m) {
        const double expected = reference[i * EouMelFrontEnd::bands + m];
        const double actual = ours.values[m * frames + i];
        worst = std::max(worst, std::fabs(actual - expected) / std::max(1.0, std::fabs(expected)));
      }
    }
    EXPECT_LT(worst, 1e-4);
  }
}

TEST(EouMelFrontEndTest, SilenceSitsOnTheAdditiveFloor) {
  EouMelFrontEnd frontEnd;
  const auto features = frontEnd.compute(std::vector<float>(2560, 0.0f), 0.0f);
  ASSERT_EQ(features.values.size(), 17u * 128u);
  for (const float value : features.values) ASSERT_NEAR(value, -16.635532f, 1e-5f);
}

TEST(EouMelFrontEndTest, NoSamplesGiveOneFrameOfZeros) {
  EouMelFrontEnd frontEnd;
  const auto features = frontEnd.compute({}, 0.0f);
  EXPECT_EQ(features.values, std::vector<float>(128, 0.0f));
  EXPECT_EQ(features.validFrames, 0);
  EXPECT_EQ(features.totalFrames, 1);
}

TEST(EouMelFrontEndTest, ThePreviousSampleFeedsThePreEmphasis) {
  EouMelFrontEnd frontEnd;
  const auto signal = speechLike(2560, 9);
  const auto fresh = frontEnd.compute(signal, 0.0f);
  const auto carried = frontEnd.compute(signal, 0.8f);
  EXPECT_NE(fresh.values[0], carried.values[0]) << "the first frame hears the previous sample";
  EXPECT_EQ(fresh.values[16], carried.values[16]) << "later frames do not";
}

}  // namespace eou_mel_front_end_test
}  // namespace corvane
