#include "engine/foundation/ml_multi_array_extensions.h"

#include <gtest/gtest.h>

#include "engine/foundation/ane_memory_utils.h"
#include "platform/ml/float16.h"

namespace corvane {
namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using Shape = std::vector<std::int64_t>;

TEST(MLMultiArrayFillTest, EveryTypeAndLayout) {
  struct Case {
    MLMultiArrayDataType type;
    bool padded;
    double value;
  };
  const std::vector<Case> cases{
      {MLMultiArrayDataType::float32, false, 1.5},   {MLMultiArrayDataType::float32, false, 0},
      {MLMultiArrayDataType::float64, false, -2.25}, {MLMultiArrayDataType::int32, false, 7},
      {MLMultiArrayDataType::float16, false, 0},     {MLMultiArrayDataType::float16, false, 1.5},
      {MLMultiArrayDataType::float32, true, 2.5},    {MLMultiArrayDataType::float32, true, 0},
      {MLMultiArrayDataType::int8, false, 3},
  };
  for (const Case& c : cases) {
    const auto array = c.padded ? ANEMemoryUtils::createAlignedArray(Shape{3, 5}, c.type, true)
                                : MLMultiArray::create(Shape{3, 5}, c.type, 9.0);
    fill(*array, c.value);
    for (std::int64_t i = 0; i < array->count(); ++i) {
      EXPECT_EQ(array->value(i), c.value) << static_cast<int>(c.type) << " at " << i;
    }
  }
}

TEST(MLMultiArrayFillTest, PaddedArrayLeavesItsPaddingAlone) {
  const auto array =
      ANEMemoryUtils::createAlignedArray(Shape{2, 3}, MLMultiArrayDataType::float32, true);
  fill(*array, 4.0);
  EXPECT_EQ(array->data<float>()[3], 0.0f);  // padding after the first row
  EXPECT_EQ(array->data<float>()[16], 4.0f);
}

TEST(MLMultiArrayCopyContentsTest, SameLayoutCopiesBytes) {
  const auto source = MLMultiArray::create(Shape{2, 4}, MLMultiArrayDataType::float32);
  for (std::int64_t i = 0; i < 8; ++i) source->setValue(i, static_cast<double>(i) + 0.5);
  const auto destination = MLMultiArray::create(Shape{2, 4}, MLMultiArrayDataType::float32);
  copyContents(*destination, *source);
  for (std::int64_t i = 0; i < 8; ++i) EXPECT_EQ(destination->value(i), i + 0.5);
}

TEST(MLMultiArrayCopyContentsTest, ConvertsBetweenTypesAndLayouts) {
  const auto source = MLMultiArray::create(Shape{2, 3}, MLMultiArrayDataType::int32);
  for (std::int64_t i = 0; i < 6; ++i) source->setValue(i, static_cast<double>(i * 3));
  const auto halves =
      ANEMemoryUtils::createAlignedArray(Shape{2, 3}, MLMultiArrayDataType::float16, true);
  copyContents(*halves, *source);
  for (std::int64_t i = 0; i < 6; ++i) EXPECT_EQ(halves->value(i), i * 3.0);
}

TEST(MLMultiArrayCopyContentsTest, ShortSourceIsRefused) {
  const auto source = MLMultiArray::create(Shape{3}, MLMultiArrayDataType::float32, 1.0);
  const auto destination = MLMultiArray::create(Shape{4}, MLMultiArrayDataType::float32, 2.0);
  EXPECT_THROW(copyContents(*destination, *source), std::invalid_argument);
  EXPECT_EQ(destination->value(3), 2.0);
  const auto smaller = MLMultiArray::create(Shape{2}, MLMultiArrayDataType::float32, 0.0);
  copyContents(*smaller, *source);
  EXPECT_EQ(smaller->value(1), 1.0);
}

}  // namespace
}  // namespace corvane
