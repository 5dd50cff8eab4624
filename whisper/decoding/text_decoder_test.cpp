#include "whisper/decoding/text_decoder.h"

#include <gtest/gtest.h>

#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "whisper/core/ml_multi_array_helpers.h"
#include "whisper/core/whisper_error.h"
#include "whisper/decoding/kv_cache_update.h"
#include "whisper/decoding/testing/scripted_whisper_models.h"
#include "whisper/decoding/testing/test_whisper_tokenizer.h"

namespace text_decoder_test {
namespace {

using ferrowind::WhisperError;
using ferrowind::WhisperErrorKind;
using larkspur::DecodingInputs;
using larkspur::DecodingOptions;
using larkspur::TextDecoder;
using larkspur::testing::ScriptedDecoderShape;
using larkspur::testing::ScriptedWhisperDecoder;
using larkspur::testing::ScriptedWhisperPrefill;
using Tok = larkspur::testing::TestWhisperTokenizer;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using Ids = std::vector<std::int64_t>;

std::vector<double> valuesOf(const MLMultiArray& array) {
  std::vector<double> values;
  for (std::int64_t i = 0; i < array.count(); ++i) values.push_back(array.value(i));
  return values;
}

struct DecoderWithModels {
  explicit DecoderWithModels(bool multilingual, ScriptedDecoderShape shape = {})
      : model("/scripted/TextDecoder.mlmodelc", shape, [](const auto&, auto) {}),
        prefill("/scripted/TextDecoderContextPrefill.mlmodelc", shape.embedDim) {
    decoder.setModel(model.load());
    decoder.setTokenizer(std::make_shared<Tok>());
    decoder.setIsModelMultilingual(multilingual);
    auto prefillData = std::make_shared<larkspur::TextDecoderContextPrefill>();
    prefillData->setModel(prefill.load());
    decoder.setPrefillData(prefillData);
  }
  ScriptedWhisperDecoder model;
  ScriptedWhisperPrefill prefill;
  TextDecoder decoder;
};

TEST(TextDecoder, PreparesCachesAndMasksOfTheModelsSizes) {
  DecoderWithModels fixture(true, {.embedDim = 6, .maxSequenceLength = 12, .encoderFrames = 5});
  const TextDecoder& decoder = fixture.decoder;
  EXPECT_EQ(decoder.logitsSize(), Tok::kVocabularySize);
  EXPECT_TRUE(decoder.supportsWordTimestamps());
  const DecodingInputs inputs = fixture.decoder.prepareDecoderInputs({Tok::kStartOfTranscript});
  EXPECT_EQ(inputs.keyCache->shape(), (Ids{1, 6, 1, 12}));
  EXPECT_EQ(inputs.valueCache->shape(), (Ids{1, 6, 1, 12}));
  EXPECT_EQ(inputs.alignmentWeights->shape(), (Ids{12, 5}));
  std::vector<double> update(12, 0);
  update[0] = 1;
  std::vector<double> padding(12, -10000);
  padding[0] = 0;
  EXPECT_EQ(valuesOf(*inputs.kvCacheUpdateMask), update);
  EXPECT_EQ(valuesOf(*inputs.decoderKeyPaddingMask), padding);
  EXPECT_EQ(inputs.cacheLength->value(0), 0);
}

TEST(TextDecoder, WithoutTheModelsSizesInputsCannotBePrepared) {
  TextDecoder decoder;
  try {
    decoder.prepareDecoderInputs({Tok::kStartOfTranscript});
    FAIL();
  } catch (const WhisperError& error) {
    EXPECT_EQ(error.kind(), WhisperErrorKind::prepareDecoderInputsFailed);
    EXPECT_STREQ(error.what(), "Unable to determine kvCacheEmbedDim");
  }
  EXPECT_FALSE(decoder.supportsWordTimestamps());
  EXPECT_EQ(decoder.logitsSize(), std::nullopt);
}

TEST(TextDecoder, PrefillBuildsThePromptFromTheOptions) {
  DecodingOptions french;
  french.language = "fr";
  french.task = larkspur::DecodingTask::translate;
  DecodingOptions unknownLanguage;
  unknownLanguage.language = "xx";
  DecodingOptions noTimestamps;
  noTimestamps.withoutTimestamps = true;
  DecodingOptions longContext;
  longContext.promptTokens = Ids(150, Tok::kHello);
  (*longContext.promptTokens)[149] = Tok::kNoSpeech;
  (*longContext.promptTokens)[40] = Tok::kWorld;
  DecodingOptions longPrefix;
  longPrefix.prefixTokens = Ids(200, Tok::kFox);

  // The last 111 are indexes 39 to 149: the world at 40 stays, the special token at 149 goes.
  Ids context{Tok::kStartOfPrevious, Tok::kHello, Tok::kWorld};
  for (int i = 0; i < 108; ++i) context.push_back(Tok::kHello);
  for (const auto token :
       {Tok::kStartOfTranscript, Tok::kEnglish, Tok::kTranscribe, Tok::timestamp(0)}) {
    context.push_back(token);
  }
  Ids prefixed{Tok::kStartOfTranscript, Tok::kEnglish, Tok::kTranscribe, Tok::timestamp(0)};
  prefixed.insert(prefixed.end(), 112, Tok::kFox);

  struct Case {
    const char* name;
    bool multilingual;
    std::optional<DecodingOptions> options;
    Ids prompt;
    double cacheLength;
    std::int64_t prefillTask;
    std::int64_t prefillLanguage;
  };
  const Case cases[] = {
      {"french translation", true, french,
       Ids{Tok::kStartOfTranscript, Tok::kFrench, Tok::kTranslate, Tok::timestamp(0)}, 3, 1,
       Tok::kFrench},
      {"unknown language", true, unknownLanguage,
       Ids{Tok::kStartOfTranscript, Tok::kEnglish, Tok::kTranscribe, Tok::timestamp(0)}, 3, 0,
       Tok::kEnglish},
      {"english-only", false, DecodingOptions{}, Ids{Tok::kStartOfTranscript, Tok::timestamp(0)}, 3,
       0, Tok::kEnglish},
      {"english-only without timestamps", false, noTimestamps,
       Ids{Tok::kStartOfTranscript, Tok::kNoTimestamps}, 3, 0, Tok::kEnglish},
      {"previous context", true, longContext, context, 0, -1, -1},
      {"long prefix", true, longPrefix, prefixed, 3, 0, Tok::kEnglish},
      {"no options", true, std::nullopt, Ids{Tok::kStartOfTranscript}, 0, -1, -1},
  };
  for (const Case& c : cases) {
    DecoderWithModels fixture(c.multilingual);
    DecodingInputs inputs = fixture.decoder.prepareDecoderInputs({Tok::kStartOfTranscript});
    fixture.decoder.prefillDecoderInputs(inputs, c.options, {});
    EXPECT_EQ(inputs.initialPrompt, c.prompt) << c.name;
    EXPECT_EQ(inputs.cacheLength->value(0), c.cacheLength) << c.name;
    if (c.prefillTask >= 0) {
      EXPECT_EQ(fixture.prefill.lastTaskFlag(), c.prefillTask) << c.name;
      EXPECT_EQ(fixture.prefill.lastLanguage(), c.prefillLanguage) << c.name;
    } else {
      EXPECT_EQ(fixture.prefill.predictionCount(), 0) << c.name;
    }
  }
}

TEST(TextDecoder, PrefilledPositionsAreOpenAndTheNextOneIsWritten) {
  DecoderWithModels fixture(true, {.maxSequenceLength = 8});
  DecodingInputs inputs = fixture.decoder.prepareDecoderInputs({Tok::kStartOfTranscript});
  fixture.decoder.prefillDecoderInputs(inputs, DecodingOptions{}, {});
  EXPECT_EQ(valuesOf(*inputs.kvCacheUpdateMask), (std::vector<double>{0, 0, 0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(valuesOf(*inputs.decoderKeyPaddingMask),
            (std::vector<double>{0, 0, 0, 0, -10000, -10000, -10000, -10000}));
  const std::int64_t languageSlot[] = {0, 3, 0, 1};
  EXPECT_EQ(inputs.keyCache->value(languageSlot), Tok::kEnglish);
}

TEST(TextDecoder, APrefillAsLongAsTheDecodersCacheIsRefused) {
  DecoderWithModels fixture(true, {.maxSequenceLength = 3});
  DecodingInputs inputs = fixture.decoder.prepareDecoderInputs({Tok::kStartOfTranscript});
  try {
    fixture.decoder.prefillDecoderInputs(inputs, DecodingOptions{}, {});
    FAIL();
  } catch (const WhisperError& error) {
    EXPECT_EQ(error.kind(), WhisperErrorKind::prefillFailed);
  }
}

TEST(TextDecoder, UnloadDropsThePrefillModel) {
  DecoderWithModels fixture(true);
  fixture.decoder.unloadModel();
  EXPECT_EQ(fixture.decoder.model(), nullptr);
  EXPECT_EQ(fixture.decoder.prefillData(), nullptr);
}

TEST(KvCacheUpdate, CopiesSlicesThroughPaddedStrides) {
  // Float16 arrays from initFilled have padded rows, so packed offsets would land elsewhere.
  auto keys = ferrowind::initFilled({1, 3, 1, 6}, MLMultiArrayDataType::float16, 0.0f);
  auto values = ferrowind::initFilled({1, 3, 1, 6}, MLMultiArrayDataType::float16, 0.0f);
  ASSERT_FALSE(keys->isPacked());
  auto keySlice = MLMultiArray::create({1, 3, 1, 2}, MLMultiArrayDataType::float16);
  auto valueSlice = MLMultiArray::create({1, 3, 1, 2}, MLMultiArrayDataType::float16);
  for (std::int64_t row = 0; row < 3; ++row) {
    for (std::int64_t p = 0; p < 2; ++p) {
      const std::int64_t at[] = {0, row, 0, p};
      keySlice->setValue(at, static_cast<double>(10 * row + p + 1));
      valueSlice->setValue(at, static_cast<double>(-(10 * row + p + 1)));
    }
  }
  larkspur::updateKVCache(*keys, *keySlice, *values, *valueSlice, 4);
  for (std::int64_t row = 0; row < 3; ++row) {
    for (std::int64_t p = 0; p < 6; ++p) {
      const std::int64_t at[] = {0, row, 0, p};
      const double expected = p >= 4 ? static_cast<double>(10 * row + (p - 4) + 1) : 0;
      EXPECT_EQ(keys->value(at), expected) << row << " " << p;
      EXPECT_EQ(values->value(at), -expected) << row << " " << p;
    }
  }
  EXPECT_THROW(larkspur::updateKVCache(*keys, *keySlice, *values, *valueSlice, 5), WhisperError);
}

TEST(KvCacheUpdate, AnAlignmentRowGoesOneAfterTheInputPosition) {
  auto matrix = ferrowind::initFilled({4, 3}, MLMultiArrayDataType::float16, 0.0f);
  auto row = MLMultiArray::create({1, 3}, MLMultiArrayDataType::float16);
  for (std::int64_t i = 0; i < 3; ++i) row->setValue(i, static_cast<double>(i + 1));
  larkspur::updateAlignmentWeights(*matrix, *row, 1);
  EXPECT_EQ(valuesOf(*matrix), (std::vector<double>{0, 0, 0, 0, 0, 0, 1, 2, 3, 0, 0, 0}));
  EXPECT_THROW(larkspur::updateAlignmentWeights(*matrix, *row, 3), WhisperError);
}

}  // namespace
}  // namespace text_decoder_test
