#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "engine/tts/frontend/audio_post_processor.h"

namespace corvane {
namespace {

std::vector<float> referenceSamples(const std::string& name) {
  std::ifstream file(std::string(CORVANE_POST_PROCESSING_REFERENCE) + "/" + name + ".f32",
                     std::ios::binary | std::ios::ate);
  EXPECT_TRUE(file) << name;
  std::vector<float> samples(static_cast<std::size_t>(file.tellg()) / sizeof(float));
  file.seekg(0);
  file.read(reinterpret_cast<char*>(samples.data()),
            static_cast<std::streamsize>(samples.size() * sizeof(float)));
  return samples;
}

// scipy.signal.lfilter's outputs (tools/engine/tts/make_post_processing_reference.py), in double
// precision from single-precision coefficients; the filters run in single precision.
TEST(AudioPostProcessorReferenceTest, FiltersAndChainMatchLfilterOnNoiseAndSpeech) {
  using Filter = void (*)(std::vector<float>&);
  const std::pair<const char*, Filter> filters[] = {
      {"highpass", [](std::vector<float>& s) { AudioPostProcessor::highPass(s, 24000, 80); }},
      {"lowpass", [](std::vector<float>& s) { AudioPostProcessor::lowPass(s, 24000, 10000); }},
      {"shelf", [](std::vector<float>& s) { AudioPostProcessor::highShelf(s, 24000, 6000, -6); }},
      {"chain", [](std::vector<float>& s) { AudioPostProcessor::process(s, 24000, -6, true); }},
  };
  for (const std::string signal : {"noise", "speech"}) {
    const std::vector<float> input = referenceSamples(signal);
    ASSERT_GT(input.size(), 1000u);
    ASSERT_GT(std::abs(input.front()), 0.01f) << "the signal should not start at zero";
    for (const auto& [name, filter] : filters) {
      std::vector<float> output = input;
      filter(output);
      const std::vector<float> expected = referenceSamples(signal + "_" + name);
      ASSERT_EQ(output.size(), expected.size());
      float worst = 0;
      for (std::size_t index = 0; index < output.size(); ++index) {
        worst = std::max(worst, std::abs(output[index] - expected[index]));
      }
      EXPECT_LT(worst, 1e-5f) << signal << " " << name;
      EXPECT_NEAR(output.front(), expected.front(), 1e-6f) << signal << " " << name;
    }
  }
}

}  // namespace
}  // namespace corvane
