#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/tts/supertonic3/supertonic3_config.h"
#include "engine/tts/supertonic3/supertonic3_error.h"
#include "engine/tts/supertonic3/supertonic3_voice_style.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace supertonic3_config_test {

TEST(Supertonic3ErrorTest, MessagesReadAsTheUserSeesThem) {
  const std::vector<std::int64_t> expected{1, 50, 256};
  const std::vector<std::int64_t> got{50, 256};
  const std::pair<Supertonic3Error, std::string> cases[] = {
      {Supertonic3Error::corruptedModel("Vocoder.mlmodelc", "bad weights"),
       "Supertonic3 model appears corrupted: Vocoder.mlmodelc (bad weights)"},
      {Supertonic3Error::textTooLong(80, 70),
       "Supertonic3 input chunk has 80 chars; max chunk length is 70."},
      {Supertonic3Error::voiceStyleShapeMismatch("style_ttl", expected, got),
       "Supertonic3 voice style style_ttl shape mismatch: expected [1, 50, 256], got [50, 256]"},
      {Supertonic3Error::invalidTensorShape("makeFloat32", "6 (shape [2, 3])", "5"),
       "Supertonic3 makeFloat32 tensor shape mismatch: expected 6 (shape [2, 3]), got 5"},
      {Supertonic3Error::inferenceFailed("vocoder", "no wav"),
       "Supertonic3 vocoder inference failed: no wav"},
      {Supertonic3Error::notInitialized(),
       "Supertonic3 manager has not been initialized. Call initialize() first."},
      {Supertonic3Error::emptyText(), "Supertonic3 received empty text after normalization."},
  };
  for (const auto& [error, message] : cases) EXPECT_EQ(std::string(error.what()), message);
}

TEST(Supertonic3ConfigTest, DecodesItsFourNumbersAndRefusesWhatCannotSizeALatent) {
  const Supertonic3Config decoded = Supertonic3Config::decode(
      R"({"ae":{"sample_rate":24000,"base_chunk_size":256,"extra":1},)"
      R"("ttl":{"chunk_compress_factor":4,"latent_dim":32},"other":[1]})");
  EXPECT_EQ(decoded.ae.sampleRate, 24000);
  EXPECT_EQ(decoded.ae.baseChunkSize, 256);
  EXPECT_EQ(decoded.ttl.chunkCompressFactor, 4);
  EXPECT_EQ(decoded.ttl.latentDim, 32);
  EXPECT_EQ(Supertonic3Config::decode(decoded.encode()), decoded);

  const std::string refused[] = {
      R"({"ae":{"sample_rate":24000,"base_chunk_size":256}})",
      R"({"ae":{"sample_rate":24000,"base_chunk_size":256},)"
      R"("ttl":{"chunk_compress_factor":4,"latent_dim":"32"}})",
      R"({"ae":{"sample_rate":24000.5,"base_chunk_size":256},)"
      R"("ttl":{"chunk_compress_factor":4,"latent_dim":32}})",
      R"({"ae":{"sample_rate":0,"base_chunk_size":256},)"
      R"("ttl":{"chunk_compress_factor":4,"latent_dim":32}})",
      R"({"ae":{"sample_rate":24000,"base_chunk_size":256},)"
      R"("ttl":{"chunk_compress_factor":-6,"latent_dim":32}})",
      "not json",
  };
  for (const std::string& text : refused) {
    EXPECT_ANY_THROW(Supertonic3Config::decode(text)) << text;
  }
  EXPECT_EQ(Supertonic3Config::defaults().ae.sampleRate, 44100);
  EXPECT_EQ(Supertonic3Config::defaults().ttl.latentDim, 24);
}

TEST(Supertonic3ConfigTest, OptionsNameTheirVariants) {
  using VE = Supertonic3VectorEstimator;
  EXPECT_EQ(Supertonic3Quantizations::fromRawValue("INT8"), std::nullopt);
  EXPECT_EQ(Supertonic3Quantizations::fromRawValue("int8"), Supertonic3Quantization::int8);
  EXPECT_NE(VE::dynamic(Supertonic3Quantization::int8),
            VE::aneBucketed(Supertonic3Quantization::int8));
  EXPECT_EQ(VE::aneBucketed(Supertonic3Quantization::int4), VE::defaultOption());
  EXPECT_EQ(VE::dynamic(Supertonic3Quantization::int6).variantIdentifier(), "dyn-int6");
  EXPECT_EQ(VE::aneBucketed(Supertonic3Quantization::int8).variantIdentifier(), "ane-int8");
  EXPECT_EQ(VE::fp16Dynamic().variantIdentifier(), std::nullopt);
}

TEST(Supertonic3VoiceTest, NamesAndStylePaths) {
  EXPECT_EQ(Supertonic3Voices::fromRawValue("m1"), std::nullopt);
  EXPECT_EQ(Supertonic3Voices::fromName("m1"), Supertonic3Voice::m1);
  EXPECT_EQ(Supertonic3Voices::fromName("F5"), Supertonic3Voice::f5);
  EXPECT_EQ(Supertonic3Voices::stylePath(Supertonic3Voice::m3), "voice_styles/M3.json");
  EXPECT_EQ(Supertonic3Voices::defaultVoice, Supertonic3Voice::m1);
}

Supertonic3VoiceStyleData::Component component(std::int64_t tokens, std::int64_t width,
                                               std::vector<std::int64_t> dims) {
  Supertonic3VoiceStyleData::Component result{{{}}, std::move(dims), "float32"};
  for (std::int64_t row = 0; row < tokens; ++row) {
    auto& values = result.data[0].emplace_back();
    for (std::int64_t column = 0; column < width; ++column) {
      values.push_back(static_cast<float>(row * 1000 + column));
    }
  }
  return result;
}

class Supertonic3VoiceStyleTest : public ::testing::Test {
 protected:
  std::filesystem::path write(const std::string& name, const std::string& content) {
    const auto file = folder_ / name;
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }

  platform::testing::TemporaryFolder folder_;
};

TEST_F(Supertonic3VoiceStyleTest, ALoadedStyleIsFlattenedRowByRow) {
  const Supertonic3VoiceStyleData data{component(50, 256, {1, 50, 256}),
                                       component(8, 16, {1, 8, 16})};
  const auto style = Supertonic3VoiceStyle::load(write("M1.v2.json", data.encode()));
  EXPECT_EQ(style.name, "M1.v2");
  ASSERT_EQ(style.ttlValues.size(), 12800u);
  EXPECT_EQ(style.ttlValues[255], 255.0F);
  EXPECT_EQ(style.ttlValues[256], 1000.0F);
  EXPECT_EQ(style.dpValues.size(), 128u);
  EXPECT_EQ(style.dpDims, (std::vector<std::int64_t>{1, 8, 16}));
}

TEST_F(Supertonic3VoiceStyleTest, ABadFileSaysWhatIsWrong) {
  const Supertonic3VoiceStyleData wrongTtl{component(50, 256, {50, 256}),
                                           component(8, 16, {1, 9, 16})};
  const Supertonic3VoiceStyleData wrongDp{component(50, 256, {1, 50, 256}),
                                          component(8, 16, {1, 9, 16})};
  std::string withoutType = wrongDp.encode();
  withoutType.replace(withoutType.find("\"type\":\"float32\""), 16, "\"kind\":\"float32\"");
  struct StyleCase {
    std::string content;
    Supertonic3ErrorKind kind;
    std::string messageStart;
  };
  const std::string path = (folder_ / "bad.json").string();
  const std::vector<StyleCase> cases{
      {wrongTtl.encode(), Supertonic3ErrorKind::voiceStyleShapeMismatch,
       "Supertonic3 voice style style_ttl shape mismatch: expected [1, 50, 256], got [50, 256]"},
      {wrongDp.encode(), Supertonic3ErrorKind::voiceStyleShapeMismatch,
       "Supertonic3 voice style style_dp shape mismatch: expected [1, 8, 16], got [1, 9, 16]"},
      {"not json", Supertonic3ErrorKind::voiceStyleLoadFailed,
       "Supertonic3 voice style load failed at " + path + ": decode: "},
      {withoutType, Supertonic3ErrorKind::voiceStyleLoadFailed,
       "Supertonic3 voice style load failed at " + path + ": decode: "},
  };
  for (const StyleCase& c : cases) {
    try {
      Supertonic3VoiceStyle::load(write("bad.json", c.content));
      ADD_FAILURE() << c.messageStart;
    } catch (const Supertonic3Error& error) {
      EXPECT_EQ(error.kind(), c.kind);
      EXPECT_TRUE(std::string(error.what()).starts_with(c.messageStart)) << error.what();
    }
  }
  EXPECT_THROW(Supertonic3VoiceStyle::load(folder_ / "missing.json"), Supertonic3Error);
}

}  // namespace supertonic3_config_test
}  // namespace corvane
