#include "whisper/decoding/text_decoding.h"

#include <gtest/gtest.h>

#include "platform/ml/ml_multi_array.h"
#include "whisper/core/whisper_error.h"
#include "whisper/decoding/model_features.h"
#include "whisper/decoding/testing/scripted_whisper_models.h"
#include "whisper/decoding/testing/test_whisper_tokenizer.h"
#include "whisper/decoding/text_decoder.h"
#include "whisper/decoding/token_sampler.h"

namespace text_decoding_test {
namespace {

using ferrowind::WhisperError;
using larkspur::DecodingInputs;
using larkspur::DecodingOptions;
using larkspur::MultiArray;
using Tok = larkspur::testing::TestWhisperTokenizer;
using Ids = std::vector<std::int64_t>;

// A decoder of a caller's own that declares its sizes itself, keeps the arrays of its last step
// and answers each window with a fixed result instead of a token loop: what it gets from the
// interface is all that a run needs before the first token.
class DeclaredSizesDecoder final : public larkspur::TextDecoding {
 public:
  struct Sizes {
    std::optional<std::int64_t> embedDim, maxSequenceLength, windowSize;
  };
  explicit DeclaredSizesDecoder(Sizes sizes) : sizes_(sizes) {}

  std::shared_ptr<const larkspur::WhisperTokenizer> tokenizer() const override {
    return tokenizer_;
  }
  void setTokenizer(std::shared_ptr<const larkspur::WhisperTokenizer> tokenizer) override {
    tokenizer_ = std::move(tokenizer);
  }
  std::shared_ptr<larkspur::WhisperMLModel> prefillData() const override { return prefill_; }
  void setPrefillData(std::shared_ptr<larkspur::WhisperMLModel> prefill) override {
    prefill_ = std::move(prefill);
  }
  bool isModelMultilingual() const override { return multilingual_; }
  void setIsModelMultilingual(bool multilingual) override { multilingual_ = multilingual; }
  const std::vector<std::shared_ptr<const larkspur::LogitsFiltering>>& logitsFilters()
      const override {
    return filters_;
  }
  void setLogitsFilters(
      std::vector<std::shared_ptr<const larkspur::LogitsFiltering>> filters) override {
    filters_ = std::move(filters);
  }
  bool supportsWordTimestamps() const override { return false; }
  std::optional<std::int64_t> logitsSize() const override { return Tok::kVocabularySize; }
  std::optional<std::int64_t> kvCacheEmbedDim() const override { return sizes_.embedDim; }
  std::optional<std::int64_t> kvCacheMaxSequenceLength() const override {
    return sizes_.maxSequenceLength;
  }
  std::optional<std::int64_t> windowSize() const override { return sizes_.windowSize; }
  std::optional<std::int64_t> embedSize() const override { return 384; }
  larkspur::TextDecoderPrediction predictLogits(
      const MultiArray& inputIds, const MultiArray& cacheLength, const MultiArray& keyCache,
      const MultiArray& valueCache, const MultiArray& updateMask, const MultiArray& encoderOutput,
      const MultiArray& paddingMask, std::stop_token) override {
    lastStep = {inputIds,   cacheLength,   keyCache,   valueCache,
                updateMask, encoderOutput, paddingMask};
    return {};
  }
  larkspur::DecodingResult detectLanguage(const MultiArray&, DecodingInputs&,
                                          larkspur::TokenSampling&, const DecodingOptions&, float,
                                          std::stop_token) override {
    larkspur::DecodingResult result;
    result.language = "fr";
    return result;
  }
  larkspur::DecodingResult decodeText(const MultiArray&, DecodingInputs&, larkspur::TokenSampling&,
                                      const DecodingOptions&,
                                      const larkspur::TranscriptionCallback&,
                                      std::stop_token) override {
    larkspur::DecodingResult result;
    result.text = "bonjour";
    return result;
  }
  using larkspur::TextDecoding::predictLogits;

  std::vector<MultiArray> lastStep;

 private:
  Sizes sizes_;
  std::shared_ptr<const larkspur::WhisperTokenizer> tokenizer_;
  std::shared_ptr<larkspur::WhisperMLModel> prefill_;
  bool multilingual_ = false;
  std::vector<std::shared_ptr<const larkspur::LogitsFiltering>> filters_;
};

TEST(TextDecoding, ACallersDecoderGetsItsInputsPreparedFromTheSizesItDeclares) {
  DeclaredSizesDecoder decoder({.embedDim = 6, .maxSequenceLength = 12, .windowSize = 5});
  const DecodingInputs inputs = decoder.prepareDecoderInputs({Tok::kStartOfTranscript});
  EXPECT_EQ(inputs.keyCache->shape(), (Ids{1, 6, 1, 12}));
  EXPECT_EQ(inputs.alignmentWeights->shape(), (Ids{12, 5}));
  EXPECT_EQ(inputs.kvCacheUpdateMask->value(0), 1);
  EXPECT_EQ(inputs.decoderKeyPaddingMask->value(1), -10000);

  const struct {
    DeclaredSizesDecoder::Sizes sizes;
    const char* error;
  } missing[] = {
      {{std::nullopt, 12, 5}, "Unable to determine kvCacheEmbedDim"},
      {{6, std::nullopt, 5}, "Unable to determine kvCacheMaxSequenceLength"},
      {{6, 12, std::nullopt}, "Unable to determine encoderOutputDim"},
  };
  for (const auto& c : missing) {
    try {
      DeclaredSizesDecoder(c.sizes).prepareDecoderInputs({Tok::kStartOfTranscript});
      ADD_FAILURE() << c.error;
    } catch (const WhisperError& error) {
      EXPECT_STREQ(error.what(), c.error);
    }
  }
}

TEST(TextDecoding, ACallersDecoderGetsThePromptAndThePrefillCache) {
  DeclaredSizesDecoder decoder({.embedDim = 4, .maxSequenceLength = 8, .windowSize = 8});
  decoder.setTokenizer(std::make_shared<Tok>());
  decoder.setIsModelMultilingual(true);
  const larkspur::testing::ScriptedWhisperPrefill prefillModel(
      "/scripted/TextDecoderContextPrefill.mlmodelc", 4);
  auto prefill = std::make_shared<larkspur::TextDecoderContextPrefill>();
  prefill->setModel(prefillModel.load());
  decoder.setPrefillData(prefill);

  DecodingOptions french;
  french.language = "fr";
  DecodingInputs inputs = decoder.prepareDecoderInputs({Tok::kStartOfTranscript});
  decoder.prefillDecoderInputs(inputs, french, {});
  EXPECT_EQ(inputs.initialPrompt,
            (Ids{Tok::kStartOfTranscript, Tok::kFrench, Tok::kTranscribe, Tok::timestamp(0)}));
  EXPECT_EQ(inputs.cacheLength->value(0), 3);
  EXPECT_EQ(prefillModel.lastLanguage(), Tok::kFrench);
  const std::int64_t languageSlot[] = {0, 3, 0, 1};
  EXPECT_EQ(inputs.keyCache->value(languageSlot), Tok::kFrench);
}

TEST(TextDecoding, AStepFromAnInputRecordHandsOnEachOfItsArrays) {
  DeclaredSizesDecoder decoder({.embedDim = 4, .maxSequenceLength = 8, .windowSize = 8});
  std::vector<MultiArray> arrays;
  for (int i = 0; i < 7; ++i) {
    arrays.push_back(
        platform::ml::MLMultiArray::create({1}, platform::ml::MLMultiArrayDataType::int32, i));
  }
  const larkspur::TextDecoderInput input(arrays[0], arrays[1], arrays[2], arrays[3], arrays[4],
                                         arrays[5], arrays[6]);
  decoder.predictLogits(input, {});
  EXPECT_EQ(decoder.lastStep, arrays);
}

TEST(TextDecoding, TheListFormsAnswerWithTheOneResultOfTheWindow) {
  DeclaredSizesDecoder decoder({.embedDim = 4, .maxSequenceLength = 8, .windowSize = 8});
  DecodingInputs inputs = decoder.prepareDecoderInputs({Tok::kStartOfTranscript});
  larkspur::GreedyTokenSampler sampler(0, Tok::kEnd, DecodingOptions{});
  const auto languages =
      decoder.detectLanguageResults(nullptr, inputs, sampler, DecodingOptions{}, 0, {});
  ASSERT_EQ(languages.size(), 1u);
  EXPECT_EQ(languages[0].language, "fr");
  const auto texts = decoder.decodeTextResults(nullptr, inputs, sampler, DecodingOptions{}, {}, {});
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "bonjour");
}

}  // namespace
}  // namespace text_decoding_test
