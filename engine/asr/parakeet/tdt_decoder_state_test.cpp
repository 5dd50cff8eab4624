#include "engine/asr/parakeet/tdt_decoder_state.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/asr/parakeet/tdt_blank_id.h"
#include "engine/foundation/tdt_config.h"
#include "platform/ml/ml_dictionary_feature_provider.h"

namespace corvane {
namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

bool allZero(const MLMultiArray& array) {
  for (std::int64_t i = 0; i < array.count(); ++i) {
    if (array.value(i) != 0) return false;
  }
  return true;
}

TEST(TdtConfigTest, DefaultIsTheSameValueOnEveryRead) {
  const TdtConfig first = TdtConfig::defaultConfig();
  const TdtConfig second = TdtConfig::defaultConfig();
  EXPECT_EQ(first, second);
  EXPECT_EQ(first.durationBins, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(TdtDecoderStateTest, MakeGivesZeroedLayersAndNoBookkeeping) {
  for (const int layers : {1, 2}) {
    const TdtDecoderState state = TdtDecoderState::make(layers);
    const std::vector<std::int64_t> shape{layers, 1, 640};
    EXPECT_EQ(state.hiddenState->shape(), shape);
    EXPECT_EQ(state.cellState->shape(), shape);
    EXPECT_EQ(state.hiddenState->dataType(), MLMultiArrayDataType::float32);
    EXPECT_TRUE(allZero(*state.hiddenState));
    EXPECT_TRUE(allZero(*state.cellState));
    EXPECT_NE(state.hiddenState, state.cellState);
    EXPECT_FALSE(state.lastToken);
    EXPECT_FALSE(state.predictorOutput);
    EXPECT_FALSE(state.timeJump);
  }
  const TdtDecoderState constructed(2);
  EXPECT_EQ(constructed.hiddenState->shape(), (std::vector<std::int64_t>{2, 1, 640}));
}

TEST(TdtDecoderStateTest, ConstructorStopsTheProgramWhenTheStateCannotBeMade) {
  EXPECT_DEATH({ const TdtDecoderState state(-1); }, "Failed to allocate decoder state: ");
}

TEST(TdtDecoderStateTest, CopyIsDeepAndDropsTheProjection) {
  TdtDecoderState source = TdtDecoderState::make(2);
  source.hiddenState->setValue(5, 1.5);
  source.cellState->setValue(700, -2);
  source.lastToken = 42;
  source.timeJump = 3;
  source.predictorOutput = MLMultiArray::create({1, 640, 1}, MLMultiArrayDataType::float32);

  TdtDecoderState copy = TdtDecoderState::makeCopy(source);
  EXPECT_EQ(copy.lastToken, 42);
  EXPECT_EQ(copy.timeJump, 3);
  EXPECT_FALSE(copy.predictorOutput);
  EXPECT_NE(copy.hiddenState, source.hiddenState);
  EXPECT_NE(copy.cellState, source.cellState);
  EXPECT_EQ(copy.hiddenState->value(5), 1.5);
  EXPECT_EQ(copy.cellState->value(700), -2);

  copy.hiddenState->setValue(5, 9);
  copy.cellState->setValue(0, 9);
  EXPECT_EQ(source.hiddenState->value(5), 1.5);
  EXPECT_EQ(source.cellState->value(0), 0);
}

TEST(TdtDecoderStateTest, UpdateTakesOnlyTheOutputsPresent) {
  TdtDecoderState state = TdtDecoderState::make(2);
  const auto previousCell = state.cellState;
  const auto newHidden = MLMultiArray::create({2, 1, 640}, MLMultiArrayDataType::float32, 1);
  state.updateFromDecoderOutput(platform::ml::MLDictionaryFeatureProvider({{"h_out", newHidden}}));
  EXPECT_EQ(state.hiddenState, newHidden);
  EXPECT_EQ(state.cellState, previousCell);

  const auto newCell = MLMultiArray::create({2, 1, 640}, MLMultiArrayDataType::float32, 2);
  state.updateFromDecoderOutput(platform::ml::MLDictionaryFeatureProvider({{"c_out", newCell}}));
  EXPECT_EQ(state.hiddenState, newHidden);
  EXPECT_EQ(state.cellState, newCell);
}

TEST(TdtBlankIdTest, SetsOnlyTheBlankId) {
  ASRConfig config;
  config.encoderHiddenSize = 512;
  config.tdtConfig.maxSymbolsPerStep = 3;
  config.tdtConfig.durationBins = {0, 2, 4};
  config.tdtConfig.maxTokensPerChunk = 99;
  config.tdtConfig.consecutiveBlankLimit = 7;
  const ASRConfig adapted = withBlankId1024(config);
  EXPECT_EQ(adapted.tdtConfig.blankId, 1024);
  ASRConfig expected = config;
  expected.tdtConfig.blankId = 1024;
  EXPECT_EQ(adapted, expected);
  EXPECT_EQ(withBlankId1024(adapted), adapted);
}

}  // namespace
}  // namespace corvane
