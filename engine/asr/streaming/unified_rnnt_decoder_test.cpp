#include "engine/asr/streaming/unified_rnnt_decoder.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/asr/parakeet/testing/tdt_scripted_models.h"
#include "engine/foundation/asr_error.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane {
namespace unified_rnnt_decoder_test {

using Emission = UnifiedRnntDecoder::Emission;
using corvane::testing::ScriptedJointAnswer;
using corvane::testing::TdtScriptedModels;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

constexpr int blank = 1024;

// The scripted joint reads the frame from the encoder column and the previous token from the
// prediction output.
std::shared_ptr<const platform::ml::MLModel> borrowed(const platform::ml::MLModel& model) {
  return std::shared_ptr<const platform::ml::MLModel>(&model, [](const platform::ml::MLModel*) {});
}

UnifiedRnntDecoder decoderOver(const TdtScriptedModels& models) {
  return UnifiedRnntDecoder(borrowed(models.decoder()), borrowed(models.joint()), UnifiedConfig{});
}

TEST(UnifiedRnntDecoderTest, EmitsPerFrameUpToTheSymbolLimitAndCarriesTheLastToken) {
  // Frame 1: two tokens; frame 2: blank at once; frame 3: never blank.
  TdtScriptedModels models(4, 2, [](int frame, int previous) {
    if (frame == 1 && previous == blank) return ScriptedJointAnswer{7, 0.5f};
    if (frame == 1 && previous == 7) return ScriptedJointAnswer{8, 0.25f};
    if (frame == 3) return ScriptedJointAnswer{9, 1.0f};
    return ScriptedJointAnswer{blank};
  });
  UnifiedRnntDecoder decoder = decoderOver(models);
  const auto encoded = corvane::testing::makeIndexedEncoderOutput(5, 4);

  const std::vector<Emission> first = decoder.decode(*encoded, 0, 3, 100);
  EXPECT_EQ(first, (std::vector<Emission>{{7, 101, 0.5f}, {8, 101, 0.25f}}));
  EXPECT_EQ(decoder.lastToken(), 8);

  const std::vector<Emission> second = decoder.decode(*encoded, 3, 4, 100);
  EXPECT_EQ(second.size(), 10u);
  for (const Emission& emission : second) EXPECT_EQ(emission, (Emission{9, 103, 1.0f}));
  // One prediction per call, one per token.
  EXPECT_EQ(models.decoderTokens().size(), 1u + 2u + 1u + 10u);
}

TEST(UnifiedRnntDecoderTest, AnEmptyRangeOrAFailedCallKeepsTheState) {
  bool failing = false;
  TdtScriptedModels models(4, 2, [&failing](int frame, int previous) {
    if (failing) throw std::runtime_error("joint failure");
    if (frame == 0 && previous == blank) return ScriptedJointAnswer{7, 0.5f};
    if (frame == 2) return ScriptedJointAnswer{previous == 7 ? 8 : 9, 0.5f};
    return ScriptedJointAnswer{blank};
  });
  UnifiedRnntDecoder decoder = decoderOver(models);
  const auto encoded = corvane::testing::makeIndexedEncoderOutput(4, 4);
  ASSERT_EQ(decoder.decode(*encoded, 0, 1, 0).size(), 1u);
  EXPECT_TRUE(decoder.decode(*encoded, 1, 1, 0).empty());
  EXPECT_EQ(decoder.lastToken(), 7);
  failing = true;
  EXPECT_ANY_THROW(decoder.decode(*encoded, 1, 3, 0));
  failing = false;
  EXPECT_EQ(decoder.lastToken(), 7);
  // Frame 2 still follows token 7.
  const std::vector<Emission> resumed = decoder.decode(*encoded, 2, 3, 0);
  ASSERT_FALSE(resumed.empty());
  EXPECT_EQ(resumed.front().token, 8);
  decoder.reset();
  EXPECT_EQ(decoder.lastToken(), blank);
}

TEST(UnifiedRnntDecoderTest, RefusesARangeOutsideTheEncoderOutput) {
  TdtScriptedModels models(4, 2, [](int, int) { return ScriptedJointAnswer{blank}; });
  UnifiedRnntDecoder decoder = decoderOver(models);
  const auto encoded = corvane::testing::makeIndexedEncoderOutput(4, 4);
  EXPECT_THROW(decoder.decode(*encoded, 2, 5, 0), ASRError);
  EXPECT_THROW(decoder.decode(*encoded, -1, 2, 0), ASRError);
  EXPECT_THROW(decoder.decode(*encoded, 3, 2, 0), ASRError);
}

TEST(UnifiedRnntDecoderTest, AColumnIsReadThroughTheOutputsTypeAndStrides) {
  // [1, 3, 2] float16 with the frame dimension outermost in memory: strides {6, 1, 3}.
  std::vector<std::uint16_t> storage(6);
  auto encoded = MLMultiArray::create(storage.data(), {1, 3, 2}, MLMultiArrayDataType::float16,
                                      {6, 1, 3}, nullptr);
  for (int d = 0; d < 3; ++d) {
    for (int t = 0; t < 2; ++t) {
      const std::int64_t index[] = {0, d, t};
      encoded->setValue(index, 10 * t + d);
    }
  }
  const auto column = UnifiedRnntDecoder::extractEncoderStep(*encoded, 1);
  ASSERT_EQ(column->shape(), (std::vector<std::int64_t>{1, 3, 1}));
  EXPECT_EQ(column->dataType(), MLMultiArrayDataType::float32);
  for (int d = 0; d < 3; ++d) EXPECT_EQ(column->value(d), 10 + d);
}

}  // namespace unified_rnnt_decoder_test
}  // namespace corvane
