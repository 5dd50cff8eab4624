#include "engine/tts/neutts/neutts_model_arrays.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/tts/neutts/neutts_synthesis_error.h"
#include "platform/ml/float16.h"
#include "platform/ml/ml_model_description.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/ml_state.h"

namespace corvane {
namespace neutts_model_arrays_test {
namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

std::string failure(const std::function<void()>& work) {
  try {
    work();
  } catch (const NeuTtsSynthesisError& error) {
    EXPECT_EQ(error.kind(), NeuTtsSynthesisErrorKind::missingOutput);
    return error.what();
  }
  return "no error";
}

TEST(NeuTtsFloatArrayTest, ReadsHalvesFloatsAndPaddedRowsInLogicalOrder) {
  auto floats = MLMultiArray::create({2, 2}, MLMultiArrayDataType::float32);
  auto halves = MLMultiArray::create({2, 2}, MLMultiArrayDataType::float16);
  for (int i = 0; i < 4; ++i) {
    floats->data<float>()[i] = 0.5F * static_cast<float>(i) - 1;
    halves->data<std::uint16_t>()[i] =
        platform::ml::floatToFloat16Bits(0.5F * static_cast<float>(i) - 1);
  }
  const std::vector<float> expected = {-1.0F, -0.5F, 0.0F, 0.5F};
  EXPECT_EQ(floatArray(*floats), expected);
  EXPECT_EQ(floatArray(*halves), expected);

  // Rows of 2 values padded to 4: the padding is never read.
  std::vector<float> storage = {1, 2, 99, 99, 3, 4, 99, 99};
  const auto padded =
      MLMultiArray::create(storage.data(), {2, 2}, MLMultiArrayDataType::float32, {4, 1}, nullptr);
  EXPECT_EQ(floatArray(*padded), (std::vector<float>{1, 2, 3, 4}));
}

TEST(NeuTtsFloatArrayTest, OtherElementTypesAreMissingOutputsNamingTheirType) {
  EXPECT_EQ(failure([] { floatArray(*MLMultiArray::create({3}, MLMultiArrayDataType::int32)); }),
            "Model output 'unexpected dataType 131104' missing or has unexpected type");
  EXPECT_EQ(failure([] { floatArray(*MLMultiArray::create({3}, MLMultiArrayDataType::float64)); }),
            "Model output 'unexpected dataType 65600' missing or has unexpected type");
}

// Caches that cannot hold 28 layer blocks, or hold integers, are refused before the state is
// touched: they used to be read as floats past their end.
TEST(NeuTtsLoadKvCacheTest, ShortOrNonFloatCachesAreRefusedBeforeAnyCopy) {
  platform::ml::MLFeatureDescription description;
  description.name = "kv_k_0";
  description.type = platform::ml::MLFeatureType::state;
  description.stateConstraint = platform::ml::MLStateConstraint{{4}, MLMultiArrayDataType::float16};
  const auto state = platform::ml::MLState::create({description});
  const auto small = MLMultiArray::create({28, 1024}, MLMultiArrayDataType::float32);
  const auto smallHalves = MLMultiArray::create({28, 1024}, MLMultiArrayDataType::float16);
  const auto integers = MLMultiArray::create({1}, MLMultiArrayDataType::int32);
  EXPECT_EQ(failure([&] { loadKvCache(*state, *small, *small); }),
            "Model output 'kv_k' missing or has unexpected type");
  EXPECT_EQ(failure([&] { loadKvCache(*state, *integers, *smallHalves); }),
            "Model output 'kv_k' missing or has unexpected type");
  state->withMultiArray(
      "kv_k_0", [](MLMultiArray& tensor) { EXPECT_EQ(tensor.data<std::uint16_t>()[0], 0); });
}

}  // namespace
}  // namespace neutts_model_arrays_test
}  // namespace corvane
