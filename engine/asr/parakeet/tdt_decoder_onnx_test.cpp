// One decode through ONNX Runtime on the tiny Parakeet models made at build time. Their joint
// reads its answer from the encoder frame: token + 1 in value 0 (0 for blank), the duration bin
// in value 1, 1 - probability in value 2, four top-K ids in values 3–6 and their logits in 7–10.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/asr/parakeet/asr_model_version.h"
#include "engine/asr/parakeet/tdt_decoder_v3.h"
#include "engine/asr/parakeet/testing/parakeet_test_models.h"
#include "platform/ml/ml_model.h"

namespace corvane {
namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

struct Frame {
  std::optional<int> token;
  int durationBin = 1;
  float probability = 1;
  std::vector<int> topKIds{0, 0, 0, 0};
  std::vector<float> topKLogits{0, 0, 0, 0};
};

std::shared_ptr<MLMultiArray> encoderOutput(const std::vector<Frame>& frames, int hiddenSize) {
  const auto count = static_cast<std::int64_t>(frames.size());
  auto array = MLMultiArray::create({1, hiddenSize, count}, MLMultiArrayDataType::float32);
  for (std::int64_t k = 0; k < count; ++k) {
    const Frame& frame = frames[static_cast<std::size_t>(k)];
    std::vector<double> values{frame.token ? *frame.token + 1.0 : 0.0,
                               static_cast<double>(frame.durationBin), 1.0 - frame.probability};
    values.insert(values.end(), frame.topKIds.begin(), frame.topKIds.end());
    values.insert(values.end(), frame.topKLogits.begin(), frame.topKLogits.end());
    for (std::size_t c = 0; c < values.size(); ++c) {
      const std::int64_t index[] = {0, static_cast<std::int64_t>(c), k};
      array->setValue(index, values[c]);
    }
  }
  return array;
}

TEST(TdtDecoderOnnxTest, DecodesTheTinyModelsThroughTheRuntime) {
  const AsrModelVersion version = AsrModelVersion::v3;
  const auto folder = testing::parakeetTestModelFolder(version);
  const auto decoderModel = platform::ml::MLModel::load(folder / "Decoder.mlmodelc");
  const auto jointModel = platform::ml::MLModel::load(folder / "JointDecisionv3.mlmodelc");
  ASSERT_EQ(blankId(version), 8192);

  const std::vector<Frame> frames{
      {100, 1, 0.75f},   {std::nullopt, 1}, {7, 2, 1, {7, 5, 6, 100}, {4, 3, 2, 1}},
      {std::nullopt, 1}, {200, 0},          {std::nullopt, 1},
  };
  const auto encoder = encoderOutput(frames, encoderHiddenSize(version));
  const std::map<int, std::string> vocabulary{{0, "<unk>"},        {5, "\u2581привет"},
                                              {6, "\u2581γεια"},   {7, "s"},
                                              {100, "\u2581w100"}, {200, "\u2581w200"}};

  ASRConfig config;
  config.encoderHiddenSize = encoderHiddenSize(version);
  struct Case {
    std::optional<Language> language;
    std::vector<int> tokens;
  };
  const Case cases[] = {
      {std::nullopt, {100, 7, 200, 200}},
      // "s" is not Cyrillic: the best Cyrillic top-K candidate takes its place.
      {Language::russian, {100, 5, 200, 200}},
  };
  for (const Case& c : cases) {
    TdtDecoderState state = TdtDecoderState::make(decoderLayers(version));
    TdtDecoderV3 decoder(AppLogger("TDT"), config, TdtModelInference{});
    const TdtHypothesis hypothesis = decoder.decode(
        encoder, 6, 6, *decoderModel, *jointModel, state,
        {.globalFrameOffset = 10, .language = c.language, .vocabulary = &vocabulary});
    EXPECT_EQ(hypothesis.ySequence, c.tokens);
    EXPECT_EQ(hypothesis.timestamps, (std::vector<int>{10, 12, 14, 14}));
    EXPECT_EQ(hypothesis.tokenDurations, (std::vector<int>{1, 2, 0, 1}));
    ASSERT_EQ(hypothesis.tokenConfidences.size(), 4u);
    EXPECT_FLOAT_EQ(hypothesis.tokenConfidences[0], 0.75f);
    EXPECT_EQ(state.lastToken, 200);
    EXPECT_EQ(state.timeJump, 0);
    // The model wrote its LSTM state into the state's own arrays: h accumulates every token fed
    // (the blank that primed it included), c counts the runs.
    EXPECT_EQ(state.hiddenState->value(0), 8192 + 100 + c.tokens[1] + 200 + 200);
    EXPECT_EQ(state.cellState->value(0), 5);
  }
}

}  // namespace
}  // namespace corvane
