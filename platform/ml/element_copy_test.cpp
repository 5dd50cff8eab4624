#include "platform/ml/element_copy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "platform/ml/float16.h"

namespace platform::ml {
namespace {

using Shape = std::vector<std::int64_t>;

TEST(ElementCopyTest, ConvertsBetweenKindsWithSaturation) {
  const std::vector<double> source{-1e20, -2.7, 0.0,
                                   2.7,   1e20, std::numeric_limits<double>::quiet_NaN()};
  const Shape shape{6};
  const Shape strides{1};

  std::vector<std::int32_t> ints(6);
  copyElements(source.data(), ElementKind::float64, strides, ints.data(), ElementKind::int32,
               strides, shape);
  EXPECT_EQ(ints, (std::vector<std::int32_t>{std::numeric_limits<std::int32_t>::min(), -2, 0, 2,
                                             std::numeric_limits<std::int32_t>::max(), 0}));

  const std::vector<std::int64_t> wide{-5000000000, -3, 0, 3, 5000000000, 42};
  copyElements(wide.data(), ElementKind::int64, strides, ints.data(), ElementKind::int32, strides,
               shape);
  EXPECT_EQ(ints, (std::vector<std::int32_t>{std::numeric_limits<std::int32_t>::min(), -3, 0, 3,
                                             std::numeric_limits<std::int32_t>::max(), 42}));

  std::vector<std::uint8_t> booleans(6);
  copyElements(wide.data(), ElementKind::int64, strides, booleans.data(), ElementKind::boolean,
               strides, shape);
  EXPECT_EQ(booleans, (std::vector<std::uint8_t>{1, 1, 0, 1, 1, 1}));

  std::vector<std::uint16_t> halves(6);
  copyElements(wide.data(), ElementKind::int64, strides, halves.data(), ElementKind::float16,
               strides, shape);
  EXPECT_EQ(halves[3], floatToFloat16Bits(3.0f));
}

TEST(ElementCopyTest, WalksStridedLayoutsOfAnyRank) {
  // A [2, 2, 3] source with padded rows (stride 4) into a packed destination.
  std::vector<float> source(16);
  for (int i = 0; i < 16; ++i) source[i] = static_cast<float>(i);
  std::vector<float> packed(12, -1);
  copyElements(source.data(), ElementKind::float32, Shape{8, 4, 1}, packed.data(),
               ElementKind::float32, Shape{6, 3, 1}, Shape{2, 2, 3});
  EXPECT_EQ(packed, (std::vector<float>{0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14}));

  // A transposed view: [3, 2] read with strides [1, 3].
  std::vector<double> transposed(6);
  copyElements(packed.data(), ElementKind::float32, Shape{1, 3}, transposed.data(),
               ElementKind::float64, Shape{2, 1}, Shape{3, 2});
  EXPECT_EQ(transposed, (std::vector<double>{0, 4, 1, 5, 2, 6}));
}

TEST(ElementCopyTest, ScalarsAndEmptyShapes) {
  const float one = 1.5f;
  double out = 0;
  copyElements(&one, ElementKind::float32, {}, &out, ElementKind::float64, {}, {});
  EXPECT_EQ(out, 1.5);

  const float untouched = 9.0f;
  float target = 3.0f;
  copyElements(&untouched, ElementKind::float32, Shape{1, 1}, &target, ElementKind::float32,
               Shape{1, 1}, Shape{0, 1});
  EXPECT_EQ(target, 3.0f);
}

}  // namespace
}  // namespace platform::ml
