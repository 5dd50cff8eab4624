#include "whisper/core/ml_tensor_helpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/ml/ml_model_error.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/ml_tensor.h"

namespace ml_tensor_helpers_test {
namespace {

using platform::ml::MLModelError;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLTensor;
using Shape = std::vector<std::int64_t>;

const MLTensor kFloats(Shape{2, 1}, std::vector<float>{1.5f, -2.0f});
const MLTensor kInts(Shape{3},
                     std::vector<std::int32_t>{1, 2, std::numeric_limits<std::int32_t>::min()});
const MLTensor kHalves(*MLMultiArray::create({2}, MLMultiArrayDataType::float16, 0.5));

std::vector<double> valuesOf(const MLMultiArray& array) {
  std::vector<double> values;
  for (std::int64_t i = 0; i < array.count(); ++i) values.push_back(array.value(i));
  return values;
}

TEST(MLTensorReads, ReadTheScalarsTheyTake) {
  EXPECT_EQ(ferrowind::toIntArray(kInts).get(),
            (std::vector<std::int64_t>{1, 2, std::numeric_limits<std::int32_t>::min()}));
  EXPECT_EQ(ferrowind::asInt32Array(kInts), ferrowind::toIntArray(kInts).get());

  EXPECT_EQ(ferrowind::toFloatArray(kFloats).get(), (std::vector<float>{1.5f, -2.0f}));
  EXPECT_EQ(ferrowind::asFloatArray(kInts), (std::vector<float>{1.0f, 2.0f, -2147483648.0f}));

  const auto floats = ferrowind::toMLMultiArray(kFloats).get();
  EXPECT_EQ(floats->dataType(), MLMultiArrayDataType::float32);
  EXPECT_EQ(floats->shape(), (Shape{2, 1}));
  EXPECT_EQ(valuesOf(*floats), (std::vector<double>{1.5, -2.0}));
  const auto ints = ferrowind::asMLMultiArray(kInts);
  EXPECT_EQ(ints->dataType(), MLMultiArrayDataType::int32);
  EXPECT_EQ(valuesOf(*ints), (std::vector<double>{1, 2, -2147483648.0}));
  const auto scalar = ferrowind::asMLMultiArray(MLTensor(Shape{}, std::vector<float>{4.0f}));
  EXPECT_TRUE(scalar->shape().empty());
  EXPECT_EQ(valuesOf(*scalar), std::vector<double>{4.0});
}

TEST(MLTensorReads, AScalarTypeAReadDoesNotTakeIsAnError) {
  struct Case {
    const char* read;
    std::function<void()> run;
    std::string message;
  };
  const Case cases[] = {
      {"toIntArray of floats", [] { ferrowind::toIntArray(kFloats).get(); },
       "Unsupported scalar type: float32"},
      {"asInt32Array of halves", [] { ferrowind::asInt32Array(kHalves); },
       "Unsupported scalar type: float16"},
      {"toFloatArray of halves", [] { ferrowind::toFloatArray(kHalves).get(); },
       "Unsupported scalar type: float16"},
      {"asMLMultiArray of halves", [] { ferrowind::asMLMultiArray(kHalves); },
       "Unsupported scalar type: float16"},
  };
  for (const Case& c : cases) {
    try {
      c.run();
      ADD_FAILURE() << c.read << " succeeded";
    } catch (const MLModelError& error) {
      EXPECT_EQ(error.what(), c.message) << c.read;
    }
  }
  // The asynchronous forms hand their error over through the future, not from the call.
  EXPECT_NO_THROW(ferrowind::toMLMultiArray(kHalves));
}

}  // namespace
}  // namespace ml_tensor_helpers_test
