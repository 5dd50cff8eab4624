#include <gtest/gtest.h>

#include "platform/ml/ml_multi_array.h"
#include "whisper/core/whisper_error.h"
#include "whisper/decoding/testing/scripted_whisper_models.h"
#include "whisper/decoding/testing/test_whisper_tokenizer.h"
#include "whisper/decoding/text_decoder.h"
#include "whisper/decoding/token_sampler.h"

namespace language_detection_test {
namespace {

using larkspur::DecodingInputs;
using larkspur::DecodingOptions;
using larkspur::DecodingResult;
using larkspur::GreedyTokenSampler;
using larkspur::MultiArray;
using larkspur::TextDecoder;
using larkspur::testing::DecoderStepView;
using larkspur::testing::favour;
using larkspur::testing::ScriptedWhisperDecoder;
using larkspur::testing::ScriptedWhisperPrefill;
using Tok = larkspur::testing::TestWhisperTokenizer;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

// A language a decoder already sees in its context wins over the audio, as with a real model;
// otherwise the audio code picks it (1 German, 2 the unlisted code, else French). Text tokens
// get a higher logit still, so only the language filter keeps them out.
void languageScript(const DecoderStepView& step, std::span<float> logits) {
  favour(logits, Tok::kHello);
  logits[Tok::kHello] = 20;
  for (std::size_t k = 0; k + 1 < step.history.size(); ++k) {
    const std::int64_t token = step.history[k];
    if (token >= Tok::kEnglish && token <= Tok::kUnlisted) return favour(logits, token);
  }
  const std::int64_t language = step.audioCode == 1   ? Tok::kGerman
                                : step.audioCode == 2 ? Tok::kUnlisted
                                                      : Tok::kFrench;
  favour(logits, language);
}

struct DetectionFixture {
  DetectionFixture()
      : model("/scripted/TextDecoder.mlmodelc", {}, languageScript),
        prefill("/scripted/TextDecoderContextPrefill.mlmodelc", 4) {
    decoder.setModel(model.load());
    decoder.setTokenizer(std::make_shared<Tok>());
    decoder.setIsModelMultilingual(true);
    auto prefillData = std::make_shared<larkspur::TextDecoderContextPrefill>();
    prefillData->setModel(prefill.load());
    decoder.setPrefillData(prefillData);
  }

  DecodingResult detect(DecodingInputs& inputs, double audioCode) {
    GreedyTokenSampler sampler(0, Tok::kEnd, {});
    const MultiArray audio =
        MLMultiArray::create({1, 4, 1, 8}, MLMultiArrayDataType::float16, audioCode);
    return decoder.detectLanguage(audio, inputs, sampler, {}, 0, {});
  }

  ScriptedWhisperDecoder model;
  ScriptedWhisperPrefill prefill;
  TextDecoder decoder;
};

TEST(LanguageDetection, TheAudiosLanguageTokenGivesTheLanguage) {
  struct Case {
    double audioCode;
    const char* language;
    const char* detected;
  };
  const Case cases[] = {{1, "de", "de"}, {3, "fr", "fr"}, {2, "en", "qq"}};
  for (const Case& c : cases) {
    DetectionFixture fixture;
    DecodingInputs inputs = fixture.decoder.prepareDecoderInputs({Tok::kStartOfTranscript});
    const DecodingResult result = fixture.detect(inputs, c.audioCode);
    EXPECT_EQ(result.language, c.language);
    ASSERT_EQ(result.languageProbs.size(), 1u);
    EXPECT_EQ(result.languageProbs.begin()->first, c.detected);
    EXPECT_GT(result.languageProbs.begin()->second, -0.01f);
    EXPECT_TRUE(result.tokens.empty());
    EXPECT_FALSE(result.fallback.has_value());
  }
}

TEST(LanguageDetection, APrefilledLanguageIsNeitherSeenNorDisturbed) {
  DetectionFixture fixture;
  DecodingInputs inputs = fixture.decoder.prepareDecoderInputs({Tok::kStartOfTranscript});
  fixture.decoder.prefillDecoderInputs(inputs, DecodingOptions{}, {});
  std::vector<double> updateMask, paddingMask;
  for (std::int64_t i = 0; i < inputs.kvCacheUpdateMask->count(); ++i) {
    updateMask.push_back(inputs.kvCacheUpdateMask->value(i));
    paddingMask.push_back(inputs.decoderKeyPaddingMask->value(i));
  }

  EXPECT_EQ(fixture.detect(inputs, 1).language, "de");

  EXPECT_EQ(inputs.cacheLength->value(0), 3);
  for (std::int64_t i = 0; i < inputs.kvCacheUpdateMask->count(); ++i) {
    EXPECT_EQ(inputs.kvCacheUpdateMask->value(i), updateMask[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(inputs.decoderKeyPaddingMask->value(i), paddingMask[static_cast<std::size_t>(i)])
        << i;
  }
}

TEST(LanguageDetection, WithoutAModelTheVocabularyIsUnknown) {
  DetectionFixture fixture;
  DecodingInputs inputs = fixture.decoder.prepareDecoderInputs({Tok::kStartOfTranscript});
  fixture.decoder.unloadModel();
  try {
    fixture.detect(inputs, 1);
    FAIL();
  } catch (const ferrowind::WhisperError& error) {
    EXPECT_EQ(error.kind(), ferrowind::WhisperErrorKind::modelsUnavailable);
    EXPECT_STREQ(error.what(), "Failed to read logits size from model");
  }
  EXPECT_EQ(fixture.model.predictionCount(), 0);
}

}  // namespace
}  // namespace language_detection_test
