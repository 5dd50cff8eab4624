#include "engine/foundation/ane_memory_utils.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/ml/float16.h"

namespace corvane {
namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using Shape = std::vector<std::int64_t>;

TEST(ANEMemoryUtilsTest, StridesPadOnlyTheInnermostDimension) {
  const std::vector<std::pair<Shape, Shape>> cases{
      {{4}, {1}},
      {{2, 16}, {16, 1}},
      {{2, 17}, {32, 1}},
      {{5, 2, 3}, {32, 16, 1}},
      {{3, 10}, {16, 1}},
      {{2, 3, 10}, {48, 16, 1}},
      {{1, 160000}, {160000, 1}},
      {{}, {}},
  };
  for (const auto& [shape, strides] : cases) {
    EXPECT_EQ(ANEMemoryUtils::calculateOptimalStrides(shape), strides);
  }
}

TEST(ANEMemoryUtilsTest, AlignedAllocationSizes) {
  EXPECT_EQ(ANEMemoryUtils::alignedByteCount(Shape{3, 10}, MLMultiArrayDataType::float32), 192);
  EXPECT_EQ(ANEMemoryUtils::alignedByteCount(Shape{1}, MLMultiArrayDataType::float16), 64);
  EXPECT_EQ(ANEMemoryUtils::alignedByteCount(Shape{}, MLMultiArrayDataType::float32), 64);
  EXPECT_EQ(ANEMemoryUtils::alignedByteCount(Shape{2, 3}, MLMultiArrayDataType::float64), 256);
  EXPECT_EQ(ANEMemoryUtils::alignedByteCount(Shape{-1}, MLMultiArrayDataType::float32),
            std::nullopt);
  EXPECT_EQ(ANEMemoryUtils::alignedByteCount(Shape{INT64_MAX, 2}, MLMultiArrayDataType::float32),
            std::nullopt);
}

TEST(ANEMemoryUtilsTest, CreateAlignedArrayIsAlignedPaddedAndZeroed) {
  const auto array =
      ANEMemoryUtils::createAlignedArray(Shape{3, 10}, MLMultiArrayDataType::float32, true);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array->dataPointer()) % 64, 0u);
  EXPECT_EQ(array->strides(), (Shape{16, 1}));
  for (std::int64_t i = 0; i < array->count(); ++i) EXPECT_EQ(array->value(i), 0.0);
}

TEST(ANEMemoryUtilsTest, CreateAlignedArrayFailures) {
  try {
    ANEMemoryUtils::createAlignedArray(Shape{2, -1}, MLMultiArrayDataType::float32, true);
    FAIL() << "expected a refused shape";
  } catch (const ANEMemoryError& error) {
    EXPECT_EQ(error.kind(), ANEMemoryErrorKind::allocationFailed);
  }
  try {
    ANEMemoryUtils::createAlignedArray(Shape{INT64_MAX / 2, 4}, MLMultiArrayDataType::float32,
                                       false);
    FAIL() << "expected an allocation failure";
  } catch (const ANEMemoryError& error) {
    EXPECT_EQ(error.kind(), ANEMemoryErrorKind::allocationFailed);
  }
}

TEST(ANEMemoryUtilsTest, ZeroCopyViewSharesMemoryAndChecksBounds) {
  const auto source =
      ANEMemoryUtils::createAlignedArray(Shape{160}, MLMultiArrayDataType::float32, true);
  const auto view = ANEMemoryUtils::createZeroCopyView(*source, 48, Shape{1, 100});
  view->setValue(0, 5.0);
  EXPECT_EQ(source->value(48), 5.0);
  EXPECT_EQ(view->strides(), (Shape{112, 1}));
  try {
    ANEMemoryUtils::createZeroCopyView(*source, 49, Shape{1, 100});
    FAIL() << "expected invalidShape";
  } catch (const ANEMemoryError& error) {
    EXPECT_EQ(error.kind(), ANEMemoryErrorKind::invalidShape);
  }
  EXPECT_THROW(ANEMemoryUtils::createZeroCopyView(*source, -1, Shape{10}), ANEMemoryError);
  EXPECT_THROW(ANEMemoryUtils::createZeroCopyView(*source, INT64_MAX, Shape{10}), ANEMemoryError);
  const Shape strides{1};
  EXPECT_NO_THROW(ANEMemoryUtils::createZeroCopyView(*source, 150, Shape{10},
                                                     std::span<const std::int64_t>(strides)));
  // A rank-0 view holds one element, which must lie inside the source.
  EXPECT_EQ(ANEMemoryUtils::createZeroCopyView(*source, 159, Shape{})->value(0), 0.0);
  EXPECT_THROW(ANEMemoryUtils::createZeroCopyView(*source, 160, Shape{}), ANEMemoryError);
}

TEST(ANEMemoryUtilsTest, ARankZeroArrayHasRoomForItsElement) {
  const auto scalar =
      ANEMemoryUtils::createAlignedArray(Shape{}, MLMultiArrayDataType::float64, true);
  EXPECT_EQ(scalar->count(), 1);
  EXPECT_EQ(scalar->value(0), 0.0);
  scalar->setValue(0, 3.5);
  EXPECT_EQ(scalar->value(0), 3.5);
}

TEST(ANEMemoryUtilsTest, ConvertToFloat16) {
  const auto source =
      ANEMemoryUtils::createAlignedArray(Shape{2, 3}, MLMultiArrayDataType::float32, true);
  for (std::int64_t i = 0; i < 6; ++i) source->data<float>()[i] = 0.5f * static_cast<float>(i);
  const auto half = ANEMemoryUtils::convertToFloat16(*source);
  EXPECT_EQ(half->dataType(), MLMultiArrayDataType::float16);
  EXPECT_EQ(half->shape(), source->shape());
  for (std::int64_t i = 0; i < 6; ++i) {
    EXPECT_EQ(platform::ml::float16BitsToFloat(half->data<std::uint16_t>()[i]), 0.5f * i);
  }
  const auto ints = ANEMemoryUtils::createAlignedArray(Shape{2}, MLMultiArrayDataType::int32, true);
  EXPECT_THROW(ANEMemoryUtils::convertToFloat16(*ints), ANEMemoryError);
}

TEST(ANEMemoryUtilsTest, CopyArrayHonoursBothLayouts) {
  const auto padded =
      ANEMemoryUtils::createAlignedArray(Shape{2, 3, 5}, MLMultiArrayDataType::float32, true);
  for (std::int64_t i = 0; i < padded->count(); ++i) padded->setValue(i, static_cast<double>(i));
  const auto dense = MLMultiArray::create(Shape{2, 3, 5}, MLMultiArrayDataType::float32);
  ANEMemoryUtils::copyArray(*padded, *dense);
  for (std::int64_t i = 0; i < dense->count(); ++i) EXPECT_EQ(dense->value(i), i);

  const auto again =
      ANEMemoryUtils::createAlignedArray(Shape{2, 3, 5}, MLMultiArrayDataType::float32, true);
  ANEMemoryUtils::copyArray(*padded, *again);
  for (std::int64_t i = 0; i < again->count(); ++i) EXPECT_EQ(again->value(i), i);
}

TEST(ANEMemoryUtilsTest, CopyArrayRefusesMismatches) {
  const auto a = MLMultiArray::create(Shape{2, 3}, MLMultiArrayDataType::float32);
  const auto otherShape = MLMultiArray::create(Shape{3, 2}, MLMultiArrayDataType::float32);
  const auto otherType = MLMultiArray::create(Shape{2, 3}, MLMultiArrayDataType::int32);
  float storage[12] = {};
  const auto strided =
      MLMultiArray::create(storage, Shape{2, 3}, MLMultiArrayDataType::float32, Shape{6, 2}, {});
  EXPECT_THROW(ANEMemoryUtils::copyArray(*a, *otherShape), ANEMemoryError);
  EXPECT_THROW(ANEMemoryUtils::copyArray(*a, *otherType), ANEMemoryError);
  EXPECT_THROW(ANEMemoryUtils::copyArray(*a, *strided), ANEMemoryError);
}

TEST(ANEMemoryUtilsTest, ElementSizes) {
  EXPECT_EQ(ANEMemoryUtils::elementSize(MLMultiArrayDataType::float16), 2u);
  EXPECT_EQ(ANEMemoryUtils::elementSize(MLMultiArrayDataType::float32), 4u);
  EXPECT_EQ(ANEMemoryUtils::elementSize(MLMultiArrayDataType::float64), 8u);
  EXPECT_EQ(ANEMemoryUtils::elementSize(MLMultiArrayDataType::int32), 4u);
}

}  // namespace
}  // namespace corvane
