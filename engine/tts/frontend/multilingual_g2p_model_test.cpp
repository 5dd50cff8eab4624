#include "engine/tts/frontend/multilingual_g2p_model.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/log/capture_sink.h"
#include "platform/log/log_settings.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace multilingual_g2p_model_test {

using platform::ml::MLFeatureProvider;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;
using Ids = std::vector<std::int32_t>;
using Symbols = std::vector<std::string>;

Ids rowOf(const MLMultiArray& array) {
  Ids values;
  for (std::int64_t index = 0; index < array.count(); ++index) {
    values.push_back(static_cast<std::int32_t>(array.value(index)));
  }
  return values;
}

// Token ids of the bytes of `text`.
Ids byteTokens(std::string_view text) {
  Ids ids;
  for (const char byte : text) ids.push_back(static_cast<unsigned char>(byte) + 3);
  return ids;
}

// Scripted models in a synthesis cache folder of their own: the decoder answers the script's
// tokens in order (several equal ones make a tie), then the end token 1.
class MultilingualG2PModelTest : public ::testing::Test {
 protected:
  void script(std::vector<Ids> steps) {
    encoder_.reset();
    decoder_.reset();
    const auto folder = base_ / "Models" / "kokoro";
    std::filesystem::create_directories(folder / "MultilingualG2PEncoder.mlmodelc");
    std::filesystem::create_directories(folder / "MultilingualG2PDecoder.mlmodelc");
    MLModelDescription description;
    encoder_ = std::make_unique<ScriptedModel>(
        folder / "MultilingualG2PEncoder.mlmodelc", description,
        [this](const MLFeatureProvider& input, platform::ml::MLState*) {
          encoderIds_ = rowOf(platform::ml::testing::inputArray(input, "input_ids"));
          encoderMask_ = rowOf(platform::ml::testing::inputArray(input, "attention_mask"));
          return ScriptedOutputs{
              {"last_hidden_state", MLMultiArray::create({1, 3}, MLMultiArrayDataType::float32)}};
        });
    decoder_ = std::make_unique<ScriptedModel>(
        folder / "MultilingualG2PDecoder.mlmodelc", description,
        [this, steps = std::move(steps)](const MLFeatureProvider& input, platform::ml::MLState*) {
          const Ids tokens = rowOf(platform::ml::testing::inputArray(input, "decoder_input_ids"));
          lastDecoderIds_ = tokens;
          decoderMask_ = rowOf(platform::ml::testing::inputArray(input, "encoder_attention_mask"));
          const auto count = static_cast<std::int64_t>(tokens.size());
          auto logits = MLMultiArray::create({1, count, 300}, MLMultiArrayDataType::float16, -2.0);
          const std::size_t step = tokens.size() - 1;
          for (const std::int32_t token : step < steps.size() ? steps[step] : Ids{1}) {
            logits->setValue(std::vector<std::int64_t>{0, count - 1, token}, 3.0);
          }
          return ScriptedOutputs{{"logits", logits}};
        });
  }

  // Each step prefers one token.
  static std::vector<Ids> oneByOne(const Ids& tokens) {
    std::vector<Ids> steps;
    for (const std::int32_t token : tokens) steps.push_back({token});
    return steps;
  }

  MultilingualG2PModel model() {
    return MultilingualG2PModel([base = base_.path()] { return base; });
  }

  platform::testing::TemporaryFolder base_;
  std::unique_ptr<ScriptedModel> encoder_;
  std::unique_ptr<ScriptedModel> decoder_;
  Ids encoderIds_;
  Ids encoderMask_;
  Ids decoderMask_;
  Ids lastDecoderIds_;
};

TEST_F(MultilingualG2PModelTest, SendsTheTaggedWordAsBytesWithAMaskOfOnes) {
  script(oneByOne(byteTokens("bɔ̃ʒuʁ")));
  MultilingualG2PModel g2p = model();
  EXPECT_EQ(g2p.phonemize("bonjour", MultilingualG2PLanguage::french),
            (Symbols{"b", "ɔ̃", "ʒ", "u", "ʁ"}));
  EXPECT_EQ(encoderIds_, byteTokens("<fra>: bonjour"));
  EXPECT_EQ(encoderMask_, Ids(encoderIds_.size(), 1));
  EXPECT_EQ(decoderMask_, encoderMask_);
  Ids expectedDecoderIds{0};
  for (const std::int32_t token : byteTokens("bɔ̃ʒuʁ")) expectedDecoderIds.push_back(token);
  EXPECT_EQ(lastDecoderIds_, expectedDecoderIds);

  g2p.phonemize("", MultilingualG2PLanguage::britishEnglish);
  EXPECT_EQ(encoderIds_, byteTokens("<eng-uk>: "));
}

TEST_F(MultilingualG2PModelTest, DecodedBytesBecomeCharacters) {
  struct Case {
    const char* name;
    std::vector<Ids> steps;
    std::optional<Symbols> expected;
  };
  Ids cutAfter128;
  for (int i = 0; i < 64; ++i) {
    for (const std::int32_t token : byteTokens("a")) cutAfter128.push_back(token);
  }
  for (int i = 0; i < 32; ++i) {
    for (const std::int32_t token : byteTokens("ʃ")) cutAfter128.push_back(token);
  }
  // Byte 128 of the output is the first half of a two-byte character.
  cutAfter128.pop_back();
  cutAfter128.push_back(byteTokens("ə")[0]);
  cutAfter128.push_back(byteTokens("ə")[1]);
  Symbols capped(64, "a");
  capped.insert(capped.end(), 32, "ʃ");
  Ids fullAfter128(cutAfter128.begin(), cutAfter128.end() - 2);
  fullAfter128.push_back(byteTokens("ʃ")[1]);

  const std::vector<Case> cases{
      {"end token first", {}, std::nullopt},
      {"space dropped", oneByOne(byteTokens("a b")), Symbols{"a", "b"}},
      {"only a space", oneByOne(byteTokens(" ")), Symbols{}},
      {"tab dropped, line break kept", oneByOne(byteTokens("a\t\nb")), Symbols{"a", "\n", "b"}},
      {"ids without a byte dropped", {{0}, {2}, {259}, {299}, {byteTokens("x")[0]}}, Symbols{"x"}},
      {"only ids without a byte", {{0}, {2}}, std::nullopt},
      {"tie goes to the lower id", {{byteTokens("z")[0], byteTokens("y")[0]}}, Symbols{"y"}},
      {"invalid UTF-8", oneByOne({0xC3 + 3, byteTokens("a")[0]}), std::nullopt},
      {"cut inside a character by the step cap", oneByOne(cutAfter128), std::nullopt},
      {"the step cap on a whole character", oneByOne(fullAfter128), capped},
  };
  for (const Case& c : cases) {
    script(c.steps);
    MultilingualG2PModel g2p = model();
    EXPECT_EQ(g2p.phonemize("w", MultilingualG2PLanguage::spanish), c.expected) << c.name;
  }
  EXPECT_EQ(decoder_->predictionCount(), 128);
}

// Missing models are an error, never an empty answer, except on a CI machine, which has none:
// there the word gets no phonemes and a warning says why.
TEST_F(MultilingualG2PModelTest, AFailedLoadThrowsUnlessUnderCI) {
  struct Case {
    const char* name;
    const char* ci;
    bool throws;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"a user's machine", nullptr, true, {}},
      {"a CI machine",
       "1",
       false,
       {"Multilingual G2P unavailable in CI, returning nil for word: <private>"}},
  };
  const char* saved = std::getenv("CI");
  const std::optional<std::string> before =
      saved ? std::optional<std::string>(saved) : std::nullopt;
  const platform::log::LogSettings settings = platform::log::logSettings();
  platform::log::setLogSettings({platform::log::Level::info, false, false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.ci) {
      ::setenv("CI", c.ci, 1);
    } else {
      ::unsetenv("CI");
    }
    MultilingualG2PModel g2p = model();
    const platform::log::ScopedCaptureSink capture;
    std::string error;
    std::optional<Symbols> answer = Symbols{"unset"};
    try {
      answer = g2p.phonemize("bonjour", MultilingualG2PLanguage::french);
    } catch (const MultilingualG2PError& thrown) {
      error = thrown.what();
    }
    EXPECT_EQ(error,
              c.throws
                  ? "Failed to load multilingual G2P CoreML model: "
                    "MultilingualG2PEncoder.mlmodelc not found at " +
                        (base_ / "Models" / "kokoro" / "MultilingualG2PEncoder.mlmodelc").string()
                  : "");
    if (!c.throws) {
      EXPECT_EQ(answer, std::nullopt);
    }
    std::vector<std::string> warnings;
    for (const auto& record : capture.records()) {
      if (record.level == platform::log::Level::error) warnings.push_back(record.message);
    }
    EXPECT_EQ(warnings, c.warnings);
  }
  if (before) {
    ::setenv("CI", before->c_str(), 1);
  } else {
    ::unsetenv("CI");
  }
  platform::log::setLogSettings(settings);
}

TEST_F(MultilingualG2PModelTest, MalformedLogitsAreADecoderError) {
  const auto folder = base_ / "Models" / "kokoro";
  std::filesystem::create_directories(folder / "MultilingualG2PEncoder.mlmodelc");
  std::filesystem::create_directories(folder / "MultilingualG2PDecoder.mlmodelc");
  const ScriptedModel encoder(
      folder / "MultilingualG2PEncoder.mlmodelc", {},
      [](const MLFeatureProvider&, platform::ml::MLState*) {
        return ScriptedOutputs{
            {"last_hidden_state", MLMultiArray::create({1, 3}, MLMultiArrayDataType::float32)}};
      });
  const ScriptedModel decoder(
      folder / "MultilingualG2PDecoder.mlmodelc", {},
      [](const MLFeatureProvider&, platform::ml::MLState*) {
        return ScriptedOutputs{
            {"logits", MLMultiArray::create({1, 300}, MLMultiArrayDataType::float32)}};
      });
  MultilingualG2PModel g2p = model();
  try {
    g2p.phonemize("a", MultilingualG2PLanguage::italian);
    FAIL();
  } catch (const MultilingualG2PError& error) {
    EXPECT_EQ(error.kind(), MultilingualG2PErrorKind::decoderPredictionFailed);
  }
}

TEST(MultilingualG2PLanguageTest, RawValuesTagsAndVoices) {
  for (const MultilingualG2PLanguage language : MultilingualG2PLanguages::allCases()) {
    EXPECT_EQ(MultilingualG2PLanguages::fromRawValue(MultilingualG2PLanguages::rawValue(language)),
              language);
  }
  EXPECT_EQ(MultilingualG2PLanguages::allCases().size(), 9u);
  EXPECT_EQ(MultilingualG2PLanguages::fromRawValue("FRA"), std::nullopt);
  EXPECT_EQ(MultilingualG2PLanguages::tagPrefix(MultilingualG2PLanguage::french), "<fra>: ");
  EXPECT_EQ(MultilingualG2PLanguages::tagPrefix(MultilingualG2PLanguage::brazilianPortuguese),
            "<por-bz>: ");
  const std::vector<std::pair<std::string, std::optional<MultilingualG2PLanguage>>> voices{
      {"ff_siwis", MultilingualG2PLanguage::french},
      {"bm_lewis", MultilingualG2PLanguage::britishEnglish},
      {"af_heart", MultilingualG2PLanguage::americanEnglish},
      {"zm", MultilingualG2PLanguage::mandarinChinese},
      {"pf_dora", MultilingualG2PLanguage::brazilianPortuguese},
      {"x", std::nullopt},
      {"zz_voice", std::nullopt},
      {"Ff_siwis", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [voice, language] : voices) {
    EXPECT_EQ(MultilingualG2PLanguages::forVoice(voice), language) << voice;
  }
}

}  // namespace multilingual_g2p_model_test
}  // namespace corvane
