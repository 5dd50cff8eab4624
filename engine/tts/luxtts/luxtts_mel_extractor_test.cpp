#include "engine/tts/luxtts/luxtts_mel_extractor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace corvane {
namespace luxtts_mel_extractor_test {

std::vector<float> readFloats(const std::string& name) {
  std::ifstream stream(std::string(LUXTTS_TESTDATA) + "/" + name, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(stream)),
                          std::istreambuf_iterator<char>());
  std::vector<float> values(bytes.size() / sizeof(float));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
  return values;
}

// Reference frames from torch.stft and a numpy HTK filterbank (tools/engine/luxtts).
TEST(LuxTtsMelExtractorTest, MatchesTheTorchReference) {
  for (const char* clip : {"noise", "short", "speech"}) {
    const std::vector<float> audio = readFloats(std::string(clip) + ".f32");
    const std::vector<float> expected = readFloats(std::string(clip) + ".mel");
    ASSERT_FALSE(audio.empty()) << clip;
    LuxTtsMelExtractor extractor;
    const std::vector<float> mel = extractor.extract(audio);
    ASSERT_EQ(mel.size(), expected.size()) << clip;
    ASSERT_EQ(mel.size(), LuxTtsMelExtractor::frameCount(audio.size()) * 100) << clip;
    // Energies agree to a thousandth, or to the single-precision rounding of the transform,
    // which shows in bands that hold nothing (speech made at 22 kHz has no energy above 11 kHz).
    const float loudest = std::exp(*std::max_element(expected.begin(), expected.end()));
    for (std::size_t index = 0; index < mel.size(); ++index) {
      const float want = std::exp(expected[index]);
      ASSERT_NEAR(std::exp(mel[index]), want, 1e-3F * want + 1e-6F * loudest)
          << clip << " frame " << index / 100 << " band " << index % 100;
    }
  }
}

TEST(LuxTtsMelExtractorTest, FrameCountsAtTheEdges) {
  LuxTtsMelExtractor extractor;
  EXPECT_TRUE(extractor.extract(std::vector<float>(127, 0.5F)).empty());
  EXPECT_EQ(extractor.extract(std::vector<float>(128, 0.5F)).size(), 100U);
  EXPECT_EQ(extractor.extract(std::vector<float>(1, 0.5F)).size(), 0U);
  EXPECT_EQ(LuxTtsMelExtractor::frameCount(24000), 94U);
  EXPECT_TRUE(extractor.extract({}).empty());
}

TEST(LuxTtsMelExtractorTest, SilenceSitsOnTheFloor) {
  LuxTtsMelExtractor extractor;
  for (const float value : extractor.extract(std::vector<float>(2048, 0.0F))) {
    EXPECT_FLOAT_EQ(value, std::log(1e-7F));
  }
}

}  // namespace luxtts_mel_extractor_test
}  // namespace corvane
