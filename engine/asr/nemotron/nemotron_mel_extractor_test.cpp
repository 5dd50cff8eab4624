#include "engine/asr/nemotron/nemotron_mel_extractor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/testing/mel_reference.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace nemotron_mel_extractor_test {

std::vector<float> toneAndNoise(int samples, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<float> noise(0.0f, 0.05f);
  std::vector<float> signal(static_cast<std::size_t>(samples));
  for (int n = 0; n < samples; ++n) {
    const double t = n / 16000.0;
    signal[static_cast<std::size_t>(n)] = static_cast<float>(
        0.4 * std::sin(2 * M_PI * 310 * t) + 0.2 * std::sin(2 * M_PI * 2450 * t) + noise(random));
  }
  return signal;
}

// numpy's frame-major features of `signal` with the extractor's settings.
std::vector<float> numpyFeatures(const platform::testing::TemporaryFolder& folder,
                                 const std::vector<float>& signal) {
  return testing::numpyMelFeatures(folder.path(), signal, testing::kRecognizerMelSettings);
}

TEST(NemotronMelExtractor, MatchesNumpyBandsByFrames) {
  const platform::testing::TemporaryFolder folder;
  NemotronMelExtractor extractor;
  unsigned seed = 3;
  for (const int samples : {17920, 35840, 4001}) {
    SCOPED_TRACE(samples);
    const auto signal = toneAndNoise(samples, seed++);
    const auto features = extractor.extract(signal);
    const std::int64_t frames = (samples + 112) / 160 + 1;
    ASSERT_EQ(features->shape(), (std::vector<std::int64_t>{1, 128, frames}));
    const auto reference = numpyFeatures(folder, signal);
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(frames * 128));
    double worst = 0;
    for (std::int64_t t = 0; t < frames; ++t) {
      for (std::int64_t m = 0; m < 128; ++m) {
        const double expected = reference[static_cast<std::size_t>(t * 128 + m)];
        const double actual = features->data<float>()[m * frames + t];
        worst = std::max(worst, std::fabs(actual - expected) / std::max(1.0, std::fabs(expected)));
      }
    }
    EXPECT_LT(worst, 1e-4);
  }
}

TEST(NemotronMelExtractor, FrameCountsFollowTheSampleCount) {
  NemotronMelExtractor extractor;
  struct Case {
    int samples;
    std::int64_t frames;
  };
  for (const Case c : {Case{1, 1}, Case{159, 2}, Case{160, 2}, Case{17920, 113}}) {
    SCOPED_TRACE(c.samples);
    const auto features =
        extractor.extract(std::vector<float>(static_cast<std::size_t>(c.samples)));
    EXPECT_EQ(features->shape(), (std::vector<std::int64_t>{1, 128, c.frames}));
  }
}

TEST(NemotronMelExtractor, SilenceSitsOnTheFloorAndNoSamplesGiveZeros) {
  NemotronMelExtractor extractor;
  const auto silence = extractor.extract(std::vector<float>(1600, 0.0f));
  for (std::int64_t i = 0; i < silence->count(); ++i) {
    ASSERT_NEAR(silence->data<float>()[i], std::log(5.9604645e-8f), 1e-5f);
  }
  const auto empty = extractor.extract({});
  ASSERT_EQ(empty->shape(), (std::vector<std::int64_t>{1, 128, 1}));
  for (std::int64_t i = 0; i < empty->count(); ++i) ASSERT_EQ(empty->data<float>()[i], 0.0f);
}

// Each call starts its pre-emphasis and padding from silence: the recognizers depend on chunks
// being independent, so halves must not equal the whole at the seam.
TEST(NemotronMelExtractor, EachCallStandsAlone) {
  NemotronMelExtractor extractor;
  const auto signal = toneAndNoise(3200, 11);
  const auto whole = extractor.extract(signal);
  const auto secondHalf = extractor.extract(std::span<const float>(signal).subspan(1600));
  const auto again = extractor.extract(std::span<const float>(signal).subspan(1600));
  // Frame 10 of the whole is centred on sample 1600, the first frame of the second half.
  EXPECT_NE(whole->data<float>()[0 * 21 + 10], secondHalf->data<float>()[0]);
  for (std::int64_t i = 0; i < again->count(); ++i) {
    ASSERT_EQ(again->data<float>()[i], secondHalf->data<float>()[i]);
  }
}

}  // namespace nemotron_mel_extractor_test
}  // namespace corvane
