#include <gtest/gtest.h>

#include <fstream>
#include <numeric>

#include "engine/models/testing/download_fixture.h"
#include "engine/tts/supertonic3/supertonic3_manager.h"
#include "engine/tts/supertonic3/supertonic3_resource_downloader.h"
#include "engine/tts/supertonic3/supertonic3_unicode_processor.h"

namespace corvane {
namespace supertonic3_onnx_test {

namespace fs = std::filesystem;
using VE = Supertonic3VectorEstimator;

std::size_t scalarCount(std::string_view utf8) {
  std::size_t count = 0;
  for (const char byte : utf8) count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return count;
}

// The tiny duration predictor speaks 0.1 s times the voice's value for every position of the
// id row the text fills.
float expectedDuration(const std::string& chunk, const std::string& language, float voice) {
  const std::size_t filled = std::min<std::size_t>(
      scalarCount(Supertonic3UnicodeProcessor::preprocess(chunk, language)), 128);
  return 0.1F * voice * static_cast<float>(filled);
}

class Supertonic3OnnxTest : public testing::DownloadFixture {
 protected:
  void SetUp() override {
    DownloadFixture::SetUp();
    const fs::path published = fs::path(SAYL_SUPERTONIC3_TEST_MODELS) / "supertonic-3";
    for (const auto& entry : fs::recursive_directory_iterator(published)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      hub_.addFile("CorvaneLabs/supertonic-3-coreml", "main",
                   entry.path().lexically_relative(published).generic_string(),
                   {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    }
  }
};

TEST_F(Supertonic3OnnxTest, EveryEstimatorVariantSpeaksEnglishAndKoreanFromTheHub) {
  const std::pair<std::string, std::string> texts[] = {{"en", "Hello world. This is a small test."},
                                                       {"ko", "\uC548\uB155\uD558\uC138\uC694"}};
  for (const VE option : {VE::aneBucketed(Supertonic3Quantization::int8),
                          VE::dynamic(Supertonic3Quantization::int8), VE::fp16Dynamic()}) {
    SCOPED_TRACE(option.variantIdentifier().value_or("fp16"));
    Supertonic3Manager manager(models(), platform::ml::MLComputeUnits::all, option);
    manager.initialize();
    const Supertonic3VoiceStyle voice =
        Supertonic3ResourceDownloader::loadVoiceStyle(Supertonic3Voice::m1, models());
    for (const auto& [language, text] : texts) {
      const auto speech = manager.synthesize(text, language, voice, 4, 1.0F, 0.0F);
      const float duration = expectedDuration(text, language, 0.5F);
      EXPECT_NEAR(speech.duration, duration, 1e-4) << language;
      EXPECT_EQ(speech.samples.size(), static_cast<std::size_t>(44100.0F * speech.duration));
      // Four steps raise the masked noise by one; the vocoder holds each frame's channel mean.
      const double mean = std::accumulate(speech.samples.begin(), speech.samples.end(), 0.0) /
                          static_cast<double>(speech.samples.size());
      EXPECT_NEAR(mean, 1.0, 0.1) << language;
    }
  }
}

TEST_F(Supertonic3OnnxTest, AHeavierVoiceSpeaksLonger) {
  Supertonic3Manager manager(models(), platform::ml::MLComputeUnits::cpuOnly, VE::fp16Dynamic());
  manager.initialize();
  const auto voice = Supertonic3ResourceDownloader::loadVoiceStyle(Supertonic3Voice::f1, models());
  const auto speech = manager.synthesize("Hi.", "en", voice, 1, 2.0F, 0.0F);
  EXPECT_NEAR(speech.duration, expectedDuration("Hi.", "en", 0.8F) / 2.0F, 1e-4);
}

}  // namespace supertonic3_onnx_test
}  // namespace corvane
