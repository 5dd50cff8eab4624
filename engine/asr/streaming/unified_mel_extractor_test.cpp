#include "engine/asr/streaming/unified_mel_extractor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <span>
#include <vector>

#include "platform/ml/ml_multi_array.h"

namespace corvane {
namespace {

constexpr int unifiedWindow = 107520;

double melAt(const platform::ml::MLMultiArray& mel, int band, int frame) {
  const std::int64_t index[] = {0, band, frame};
  return mel.value(index);
}

TEST(UnifiedMelExtractorTest, NormalisesEachBandOverTheValidFramesAndZeroesTheRest) {
  UnifiedMelExtractor extractor(128, unifiedWindow);
  ASSERT_EQ(extractor.totalFrames(), 673);
  std::mt19937 random(3);
  std::normal_distribution<float> noise(0, 0.1f);
  const int validSamples = 30000;
  std::vector<float> window(unifiedWindow, 0.0f);
  for (int i = 0; i < validSamples; ++i) {
    window[i] = noise(random) + 0.3f * static_cast<float>(std::sin(i * 0.05));
  }
  const UnifiedMelExtractor::Features features = extractor.extract(window, validSamples);
  ASSERT_EQ(features.mel->shape(), (std::vector<std::int64_t>{1, 128, 673}));
  const int valid = validSamples / 160;
  EXPECT_EQ(features.melLength->value(0), valid);
  for (int band : {0, 17, 64, 127}) {
    double sum = 0;
    double squares = 0;
    for (int t = 0; t < valid; ++t) sum += melAt(*features.mel, band, t);
    for (int t = 0; t < valid; ++t) squares += std::pow(melAt(*features.mel, band, t), 2);
    EXPECT_NEAR(sum / valid, 0, 1e-4) << band;
    EXPECT_NEAR(std::sqrt(squares / (valid - 1)), 1, 1e-3) << band;
    for (int t = valid; t < 673; t += 37) EXPECT_EQ(melAt(*features.mel, band, t), 0) << t;
  }
}

TEST(UnifiedMelExtractorTest, AWindowWithoutAWholeFrameOfAudioIsAllZero) {
  UnifiedMelExtractor extractor(128, unifiedWindow);
  std::vector<float> window(unifiedWindow, 0.0f);
  for (int i = 0; i < 300; ++i) window[i] = 0.5f * static_cast<float>(std::sin(i * 0.3));
  struct Case {
    int validSamples;
    int melLength;
  };
  for (const Case c : {Case{0, 0}, Case{159, 0}, Case{160, 1}, Case{300, 1}}) {
    SCOPED_TRACE(c.validSamples);
    const UnifiedMelExtractor::Features features = extractor.extract(window, c.validSamples);
    EXPECT_EQ(features.melLength->value(0), c.melLength);
    // One valid frame normalises with divisor 1: it becomes 0 in every band.
    for (int band = 0; band < 128; band += 9) EXPECT_EQ(melAt(*features.mel, band, 0), 0);
  }
  EXPECT_THROW(extractor.extract(std::vector<float>(100), 100), std::invalid_argument);
}

// A live stream's windows overlap; the frames one window takes over from the one before must be
// exactly those a window computed on its own has.
TEST(UnifiedMelExtractorTest, WindowsOfAStreamGiveWhatEachWindowGivesAlone) {
  std::mt19937 random(5);
  std::normal_distribution<float> noise(0, 0.1f);
  std::vector<float> stream(400000);
  for (std::size_t i = 0; i < stream.size(); ++i) {
    stream[i] = noise(random) + 0.3f * static_cast<float>(std::sin(static_cast<double>(i) * 0.01));
  }
  std::vector<float> changed = stream;
  changed[130000] += 0.5f;
  struct Window {
    std::int64_t start;
    int valid;
    const std::vector<float>* audio = nullptr;
  };
  struct Case {
    const char* name;
    std::vector<Window> windows;
  };
  const std::vector<Case> cases{
      {"growing at the start, then sliding by a chunk",
       {{0, 17920}, {0, 26880}, {0, 107520}, {8960, 107520}, {17920, 107520}}},
      {"a final flush shorter than the window", {{8960, 107520}, {17920, 60000}, {17920, 61000}}},
      {"a shift off the hop", {{0, 107520}, {8970, 107520}}},
      {"a shift past the window", {{0, 107520}, {120000, 107520}}},
      {"audio that changed under the overlap", {{0, 107520}, {8960, 107520, &changed}}},
      {"a stream that went back", {{17920, 107520}, {0, 107520}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UnifiedMelExtractor live(128, unifiedWindow);
    for (const Window& w : c.windows) {
      SCOPED_TRACE(w.start);
      const std::vector<float>& audio = w.audio ? *w.audio : stream;
      std::vector<float> window(unifiedWindow, 0.0f);
      std::copy_n(audio.begin() + w.start, w.valid, window.begin());
      UnifiedMelExtractor alone(128, unifiedWindow);
      const auto expected = alone.extract(window, w.valid);
      const auto actual = live.extract(window, w.valid, w.start);
      ASSERT_EQ(actual.melLength->value(0), expected.melLength->value(0));
      const std::span<const float> a(actual.mel->data<float>(), 128 * 673);
      const std::span<const float> e(expected.mel->data<float>(), 128 * 673);
      EXPECT_TRUE(std::equal(a.begin(), a.end(), e.begin()));
    }
  }
}

}  // namespace
}  // namespace corvane
