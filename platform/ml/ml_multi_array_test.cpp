#include "platform/ml/ml_multi_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "platform/ml/float16.h"
#include "platform/ml/ml_model_error.h"

namespace platform::ml {
namespace {

using Shape = std::vector<std::int64_t>;

TEST(MLMultiArrayTest, NewArraysArePackedZeroedAndAligned) {
  struct Case {
    Shape shape;
    MLMultiArrayDataType type;
    Shape strides;
    std::int64_t count;
  };
  const Case cases[] = {
      {{2, 3, 4}, MLMultiArrayDataType::float32, {12, 4, 1}, 24},
      {{5}, MLMultiArrayDataType::float16, {1}, 5},
      {{1, 0, 3}, MLMultiArrayDataType::int32, {3, 3, 1}, 0},
      {{3, 1}, MLMultiArrayDataType::float64, {1, 1}, 3},
      {{}, MLMultiArrayDataType::int8, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.shape));
    const auto array = MLMultiArray::create(c.shape, c.type);
    EXPECT_EQ(array->shape(), c.shape);
    EXPECT_EQ(array->strides(), c.strides);
    EXPECT_EQ(array->count(), c.count);
    EXPECT_EQ(array->dataType(), c.type);
    EXPECT_TRUE(array->isPacked());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array->dataPointer()) % 64, 0u);
    EXPECT_EQ(array->storageByteCount(), static_cast<std::size_t>(c.count) * elementSize(c.type));
    for (std::int64_t i = 0; i < array->count(); ++i) EXPECT_EQ(array->value(i), 0.0);
  }
}

TEST(MLMultiArrayTest, CreationFailsForShapesThatCannotBeArrays) {
  const Shape cases[] = {{-1}, {2, -1}, {std::numeric_limits<std::int64_t>::max(), 4}};
  for (const Shape& shape : cases) {
    SCOPED_TRACE(::testing::PrintToString(shape));
    EXPECT_THROW(MLMultiArray::create(shape, MLMultiArrayDataType::float32), MLModelError);
  }
  float memory[4];
  EXPECT_THROW(MLMultiArray::create(memory, {2, 2}, MLMultiArrayDataType::float32, {2}, nullptr),
               MLModelError);
}

TEST(MLMultiArrayTest, ARankZeroArrayHoldsOneElement) {
  const auto made = MLMultiArray::create({}, MLMultiArrayDataType::float32, 2.5);
  EXPECT_EQ(made->value(0), 2.5);
  made->setValue(std::span<const std::int64_t>(), 4.0);
  EXPECT_EQ(made->value(std::span<const std::int64_t>()), 4.0);
  EXPECT_EQ(made->storageByteCount(), 4u);

  double owned = 7.0;
  const auto over = MLMultiArray::create(&owned, {}, MLMultiArrayDataType::float64, {}, nullptr);
  EXPECT_EQ(over->count(), 1);
  EXPECT_TRUE(over->isPacked());
  over->setValue(0, 8.0);
  EXPECT_EQ(owned, 8.0);
  EXPECT_THROW(MLMultiArray::create(&owned, {}, MLMultiArrayDataType::float64, {1}, nullptr),
               MLModelError);
}

TEST(MLMultiArrayTest, InitialValueFillsEveryElementInItsType) {
  struct Case {
    MLMultiArrayDataType type;
    double initial;
    double stored;
  };
  const Case cases[] = {
      {MLMultiArrayDataType::float16, 1.5, 1.5},
      {MLMultiArrayDataType::float32, -0.25, -0.25},
      {MLMultiArrayDataType::float64, 1e300, 1e300},
      {MLMultiArrayDataType::int32, -7.9, -7},          // truncated toward zero
      {MLMultiArrayDataType::int8, 300, 127},           // saturated
      {MLMultiArrayDataType::int32, 1e12, 2147483647},  // saturated
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(dataTypeDescription(c.type));
    const auto array = MLMultiArray::create({2, 2}, c.type, c.initial);
    for (std::int64_t i = 0; i < 4; ++i) EXPECT_EQ(array->value(i), c.stored);
  }
  const auto half = MLMultiArray::create({1}, MLMultiArrayDataType::float16, 1.5);
  EXPECT_EQ(half->data<std::uint16_t>()[0], floatToFloat16Bits(1.5f));
}

TEST(MLMultiArrayTest, PaddedStridesAddressOnlyRealElements) {
  std::vector<float> memory(12, -1.0f);
  bool released = false;
  {
    // Rows of 3 padded to 4 elements.
    const auto array =
        MLMultiArray::create(memory.data(), {3, 3}, MLMultiArrayDataType::float32, {4, 1},
                             [&](void* data) { released = data == memory.data(); });
    EXPECT_FALSE(array->isPacked());
    EXPECT_EQ(array->storageByteCount(), 11u * 4);
    for (std::int64_t i = 0; i < 9; ++i) array->setValue(i, static_cast<double>(i));
    const std::int64_t index[] = {2, 1};
    EXPECT_EQ(array->value(index), 7.0);
    EXPECT_EQ(array->memoryOffset(index), 9);
    EXPECT_EQ(array->memoryOffset(std::int64_t{5}), 6);
    array->setValue(index, 70.0);
    EXPECT_EQ(array->value(7), 70.0);
  }
  EXPECT_TRUE(released);
  EXPECT_EQ(memory, (std::vector<float>{0, 1, 2, -1, 3, 4, 5, -1, 6, 70, 8, -1}));
}

TEST(MLMultiArrayTest, PackedStridesIgnoreDimensionsOfOne) {
  EXPECT_EQ(packedStrides(Shape{2, 3, 4}), (Shape{12, 4, 1}));
  float memory[4];
  // A [1, 4] array whose outer stride is arbitrary is still packed.
  const auto array =
      MLMultiArray::create(memory, {1, 4}, MLMultiArrayDataType::float32, {64, 1}, nullptr);
  EXPECT_TRUE(array->isPacked());
}

}  // namespace
}  // namespace platform::ml
