#include "engine/tts/frontend/audio_post_processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace corvane {
namespace {

using Samples = std::vector<float>;

Samples ramp(std::size_t count) {
  Samples samples(count);
  for (std::size_t index = 0; index < count; ++index) {
    samples[index] = 0.25f + 0.1f * static_cast<float>(index % 7);
  }
  return samples;
}

TEST(AudioPostProcessorTest, AConstantSignalThroughTheHighPassIsSilentFromItsFirstSample) {
  Samples samples(64, 0.5f);
  AudioPostProcessor::highPass(samples, 24000, 80);
  for (const float sample : samples) EXPECT_EQ(sample, 0.0f);
}

TEST(AudioPostProcessorTest, AConstantSignalThroughTheLowPassStaysConstant) {
  Samples samples(64, 0.5f);
  AudioPostProcessor::lowPass(samples, 24000, 10000);
  for (const float sample : samples) EXPECT_FLOAT_EQ(sample, 0.5f);
}

TEST(AudioPostProcessorTest, ShortBuffersAndTheFirstSample) {
  using Filter = std::function<void(Samples&)>;
  const struct {
    const char* name;
    Filter filter;
    bool changesOne, changesTwo, changesFirstSample;
  } cases[] = {
      {"high-pass", [](Samples& s) { AudioPostProcessor::highPass(s, 24000, 80); }, false, true,
       true},
      {"low-pass", [](Samples& s) { AudioPostProcessor::lowPass(s, 24000, 10000); }, false, true,
       false},
      {"shelf", [](Samples& s) { AudioPostProcessor::highShelf(s, 24000, 6000, -6); }, false, false,
       true},
  };
  for (const auto& filter : cases) {
    Samples one{0.7f};
    filter.filter(one);
    EXPECT_EQ(one != Samples{0.7f}, filter.changesOne) << filter.name;
    Samples two{0.7f, -0.2f};
    filter.filter(two);
    EXPECT_EQ(two[1] != -0.2f, filter.changesTwo) << filter.name;
    Samples many = ramp(16);
    filter.filter(many);
    EXPECT_EQ(many[0] != ramp(16)[0], filter.changesFirstSample) << filter.name;
  }
}

TEST(AudioPostProcessorTest, ArgumentsThatAreNoFrequencyLeaveTheBufferAlone) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  for (const float bad : {0.0f, -24000.0f, nan, infinity}) {
    Samples samples = ramp(32);
    AudioPostProcessor::highPass(samples, bad, 80);
    AudioPostProcessor::highPass(samples, 24000, bad);
    AudioPostProcessor::lowPass(samples, bad, 10000);
    AudioPostProcessor::lowPass(samples, 24000, bad);
    AudioPostProcessor::highShelf(samples, bad, 6000, -6);
    AudioPostProcessor::highShelf(samples, 24000, bad, -6);
    AudioPostProcessor::process(samples, bad, -6, true);
    EXPECT_EQ(samples, ramp(32)) << bad;
  }
}

TEST(AudioPostProcessorTest, TheChainAppliesTheShelfOnlyForACutAndTheLowPassOnlyWhenAsked) {
  const auto chained = [](float gain, bool lowPass) {
    Samples samples = ramp(256);
    AudioPostProcessor::process(samples, 24000, gain, lowPass);
    return samples;
  };
  const auto byHand = [](bool shelf, bool lowPass) {
    Samples samples = ramp(256);
    AudioPostProcessor::highPass(samples, 24000, 80);
    if (shelf) AudioPostProcessor::highShelf(samples, 24000, 6000, -6);
    if (lowPass) AudioPostProcessor::lowPass(samples, 24000, 10000);
    return samples;
  };
  EXPECT_EQ(chained(0, false), byHand(false, false));
  EXPECT_EQ(chained(3, false), byHand(false, false));
  EXPECT_EQ(chained(0, true), byHand(false, true));
  EXPECT_EQ(chained(-6, true), byHand(true, true));
  EXPECT_EQ(chained(-6, false), byHand(true, false));
  EXPECT_NE(chained(-6, true), chained(-3, true));
}

}  // namespace
}  // namespace corvane
