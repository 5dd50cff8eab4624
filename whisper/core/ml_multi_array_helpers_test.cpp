#include "whisper/core/ml_multi_array_helpers.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "platform/ml/float16.h"
#include "platform/ml/ml_model_error.h"
#include "whisper/core/ml_multi_array_creation_error.h"

namespace ml_multi_array_helpers_test {
namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

TEST(MLMultiArrayHelpers, FillsHalfFloatsThroughTheirPaddedRows) {
  const auto array = ferrowind::initFilled({1, 3, 1, 5}, MLMultiArrayDataType::float16, 1.5f);
  EXPECT_FALSE(array->isPacked());
  EXPECT_EQ(array->strides().back(), 1);
  EXPECT_GT(array->strides()[2], 5);
  for (std::int64_t i = 0; i < array->count(); ++i) EXPECT_EQ(array->value(i), 1.5);
  // The padding between rows stays zero.
  EXPECT_EQ(array->data<std::uint16_t>()[5], 0);
}

TEST(MLMultiArrayHelpers, HalfFloatsWithoutRowsToLayOutCannotBeMade) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const std::vector<std::int64_t> shapes[] = {{}, {2, -1}, {1, kMax}, {kMax / 2, 40}};
  for (const auto& shape : shapes) {
    try {
      ferrowind::initFilled(shape, MLMultiArrayDataType::float16, 0.0f);
      ADD_FAILURE() << ::testing::PrintToString(shape) << " was made";
    } catch (const ferrowind::MLMultiArrayCreationError& error) {
      EXPECT_EQ(error.kind(), ferrowind::MLMultiArrayCreationErrorKind::pixelBufferFailed);
      EXPECT_STREQ(error.what(),
                   "Failed to create the row-aligned half-precision buffer for MLMultiArray");
    }
  }
  // Other types have no rows: an empty shape is a rank-0 array of one element.
  const auto scalar = ferrowind::initFilled({}, MLMultiArrayDataType::float32, 2.0f);
  EXPECT_EQ(scalar->count(), 1);
  EXPECT_EQ(scalar->value(0), 2.0);
  EXPECT_THROW(ferrowind::initFilled({-1}, MLMultiArrayDataType::int32, std::int32_t{0}),
               platform::ml::MLModelError);
}

TEST(MLMultiArrayHelpers, FillsOnlyWithTheValueTypeOfTheElements) {
  EXPECT_EQ(ferrowind::initFilled({2}, MLMultiArrayDataType::float32, 2.0f)->value(1), 2.0);
  EXPECT_EQ(ferrowind::initFilled({2}, MLMultiArrayDataType::float32, 2.0)->value(1), 0.0);
  EXPECT_EQ(ferrowind::initFilled({2}, MLMultiArrayDataType::int32, std::int32_t{7})->value(0),
            7.0);
}

TEST(MLMultiArrayHelpers, MakesIntArraysAndOffsets) {
  const std::vector<std::int64_t> values = {5, 7};
  const auto array = ferrowind::fromIntArray(values, 3);
  EXPECT_EQ(array->shape(), (std::vector<std::int64_t>{1, 1, 2}));
  EXPECT_EQ(array->value(1), 7.0);
  const std::vector<std::int64_t> strides = {12, 4, 1};
  EXPECT_EQ(ferrowind::linearOffset(*array, std::vector<std::int64_t>{0, 2, 3}, strides), 11);
  EXPECT_EQ(ferrowind::linearOffset(*array, std::vector<std::int64_t>{1, 2}, strides), 20);
}

TEST(MLMultiArrayHelpers, FillsARangeOfTheLastDimensionInsideTheArray) {
  struct Case {
    std::int64_t from, to;
    std::vector<double> values;
  };
  const std::vector<Case> cases = {
      {1, 3, {0, 9, 9, 0}}, {2, 2, {0, 0, 0, 0}}, {-4, 1, {9, 0, 0, 0}}, {3, 99, {0, 0, 0, 9}}};
  for (const Case& c : cases) {
    const auto array = MLMultiArray::create({1, 1, 4}, MLMultiArrayDataType::float32);
    ferrowind::fillLastDimension(*array, c.from, c.to, 9.0f);
    std::vector<double> values;
    for (std::int64_t i = 0; i < 4; ++i) values.push_back(array->value(i));
    EXPECT_EQ(values, c.values) << c.from << ".." << c.to;
  }
}

TEST(MLMultiArrayHelpers, FillsIndexesThroughTheStridesAndOnlyInsideTheShape) {
  // Half floats with padded rows: [0, 0, 2] and [0, 1, 4] lie in different rows.
  const auto half = ferrowind::initFilled({1, 2, 5}, MLMultiArrayDataType::float16, 0.0f);
  const std::vector<std::vector<std::int64_t>> indexes = {
      {0, 0, 2}, {0, 1, 4}, {0, 0, 5}, {0, -1, 0}, {0, 2, 0}};
  EXPECT_EQ(ferrowind::fill(*half, indexes, -std::numeric_limits<float>::infinity()), 2u);
  std::vector<double> values;
  for (std::int64_t i = 0; i < half->count(); ++i) values.push_back(half->value(i));
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(values, (std::vector<double>{0, 0, -inf, 0, 0, 0, 0, 0, 0, -inf}));

  const struct {
    MLMultiArrayDataType type;
    ferrowind::MLMultiArrayFillValue value;
    std::size_t written;
  } cases[] = {
      {MLMultiArrayDataType::float32, 2.5f, 2},
      {MLMultiArrayDataType::float32, 2.5, 0},  // a double is not a float32's value
      {MLMultiArrayDataType::float64, 2.5, 2},
      {MLMultiArrayDataType::int32, std::int32_t{3}, 2},
      {MLMultiArrayDataType::int32, 3.0f, 0},
  };
  for (const auto& c : cases) {
    const auto array = MLMultiArray::create({1, 1, 4}, c.type);
    // A short index reads the missing positions as 0; a long one's extra entries are ignored.
    const std::vector<std::vector<std::int64_t>> mixed = {{0, 0, 3, 7}, {0}};
    EXPECT_EQ(ferrowind::fill(*array, mixed, c.value), c.written);
    if (c.written > 0) {
      EXPECT_NE(array->value(3), 0.0);
      EXPECT_NE(array->value(0), 0.0);
    }
  }
}

}  // namespace
}  // namespace ml_multi_array_helpers_test
