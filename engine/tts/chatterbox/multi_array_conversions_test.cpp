#include "engine/tts/chatterbox/multi_array_conversions.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/tts/chatterbox/chatterbox_error.h"
#include "platform/ml/float16.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane {
namespace multi_array_conversions_test {
namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

std::string processingFailure(const auto& action) {
  try {
    action();
  } catch (const ChatterboxError& error) {
    EXPECT_EQ(error.kind(), ChatterboxErrorKind::processingFailed);
    return error.what();
  }
  return "no error";
}

TEST(MultiArrayConversionsTest, ReadsPackedAndPaddedFloat32Alike) {
  std::array<float, 6> packed{1, 2, 3, 4, 5, 6};
  std::array<float, 11> padded{1, 2, 3, -9, -9, -9, -9, -9, 4, 5, 6};
  const auto packedArray =
      MLMultiArray::create(packed.data(), {2, 3}, MLMultiArrayDataType::float32, {3, 1}, {});
  const auto paddedArray =
      MLMultiArray::create(padded.data(), {2, 3}, MLMultiArrayDataType::float32, {8, 1}, {});
  const std::vector<float> expected{1, 2, 3, 4, 5, 6};
  EXPECT_EQ(readFloats(*packedArray), expected);
  EXPECT_EQ(readFloats(*paddedArray), expected);
}

TEST(MultiArrayConversionsTest, ReadsHalvesExactlyWithPaddedOuterStrides) {
  // Shape [2, 2, 2] with the middle dimension padded to 3 rows of 4.
  std::array<std::uint16_t, 24> storage{};
  const std::vector<float> values{1.0F, -2.5F, 65504.0F, 0.0F, 5.9604645e-08F, 0.5F, -0.0F, 3.0F};
  for (int outer = 0; outer < 2; ++outer) {
    for (int middle = 0; middle < 2; ++middle) {
      for (int inner = 0; inner < 2; ++inner) {
        storage[outer * 12 + middle * 4 + inner] =
            platform::ml::floatToFloat16Bits(values[outer * 4 + middle * 2 + inner]);
      }
    }
  }
  const auto array = MLMultiArray::create(storage.data(), {2, 2, 2}, MLMultiArrayDataType::float16,
                                          {12, 4, 1}, {});
  EXPECT_EQ(readFloats(*array), values);
}

TEST(MultiArrayConversionsTest, EmptyDimensionReadsEmpty) {
  for (MLMultiArrayDataType type : {MLMultiArrayDataType::float16, MLMultiArrayDataType::float32}) {
    EXPECT_TRUE(readFloats(*MLMultiArray::create({3, 0}, type)).empty());
  }
}

TEST(MultiArrayConversionsTest, RefusesStridedRowsAndOtherTypes) {
  std::array<float, 4> storage{};
  const auto strided =
      MLMultiArray::create(storage.data(), {2, 2}, MLMultiArrayDataType::float32, {1, 2}, {});
  EXPECT_EQ(processingFailure([&] { readFloats(*strided); }),
            "Chatterbox synthesis failed: innermost stride [1, 2] unsupported");
  const auto integers = MLMultiArray::create({2}, MLMultiArrayDataType::int32);
  EXPECT_EQ(processingFailure([&] { readFloats(*integers); }),
            "Chatterbox synthesis failed: unexpected MLMultiArray dataType 131104");
}

TEST(MultiArrayConversionsTest, WritesHalvesToTheStartAndLeavesTheRest) {
  const auto array = MLMultiArray::create({2, 4}, MLMultiArrayDataType::float16, 7.0);
  const std::array<float, 4> source{1.0F, -2.5F, 0.0F, 65504.0F};
  writeFloat16(*array, source.data(), source.size(), "kv_k_0");
  const auto* halves = array->data<std::uint16_t>();
  const std::array<std::uint16_t, 8> expected{0x3C00, 0xC100, 0x0000, 0x7BFF,
                                              0x4700, 0x4700, 0x4700, 0x4700};
  EXPECT_EQ(std::vector<std::uint16_t>(halves, halves + 8),
            std::vector<std::uint16_t>(expected.begin(), expected.end()));
}

TEST(MultiArrayConversionsTest, RefusesAStateTooSmallOrNotHalf) {
  const std::vector<float> source(9, 1.0F);
  const auto small = MLMultiArray::create({2, 4}, MLMultiArrayDataType::float16, 7.0);
  EXPECT_EQ(processingFailure([&] { writeFloat16(*small, source.data(), 9, "kv_v_11"); }),
            "Chatterbox synthesis failed: tensor 'kv_v_11' holds 8 float16 values; cannot write 9 "
            "float16 values");
  EXPECT_EQ(small->value(7), 7.0);
  const auto wide = MLMultiArray::create({16}, MLMultiArrayDataType::float32, 7.0);
  EXPECT_EQ(processingFailure([&] { copyFloat32ToFloat16(*wide, source.data(), 9, "kv_k_2"); }),
            "Chatterbox synthesis failed: tensor 'kv_k_2' holds 16 float32 values; cannot write 9 "
            "float16 values");
  EXPECT_EQ(wide->value(0), 7.0);
}

// A layer's slice of a cache output goes to its state as halves, across row ends and padding.
TEST(MultiArrayConversionsTest, WritesASliceOfAnotherArrayAsHalves) {
  // [2, 3] float32 with rows padded to 5, and the same values as float16, packed.
  std::array<float, 8> padded{1, 2, 3, -9, -9, 4, 5, 6};
  const auto floats =
      MLMultiArray::create(padded.data(), {2, 3}, MLMultiArrayDataType::float32, {5, 1}, {});
  std::array<std::uint16_t, 6> halves{};
  for (std::size_t i = 0; i < halves.size(); ++i) {
    halves[i] = platform::ml::floatToFloat16Bits(static_cast<float>(i + 1));
  }
  const auto packedHalves =
      MLMultiArray::create(halves.data(), {6}, MLMultiArrayDataType::float16, {1}, {});
  const struct {
    std::int64_t first;
    std::size_t count;
    std::vector<float> expected;
  } cases[] = {{0, 6, {1, 2, 3, 4, 5, 6}}, {2, 3, {3, 4, 5}}, {4, 2, {5, 6}}, {6, 0, {}}};
  for (const auto& source : {floats, packedHalves}) {
    for (const auto& c : cases) {
      const auto target = MLMultiArray::create({6}, MLMultiArrayDataType::float16, 7.0);
      writeFloat16(*target, *source, c.first, c.count, "kv_k_0");
      for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(target->value(static_cast<std::int64_t>(i)),
                  i < c.expected.size() ? c.expected[i] : 7.0)
            << c.first << " " << i;
      }
    }
  }
  const auto target = MLMultiArray::create({6}, MLMultiArrayDataType::float16, 7.0);
  EXPECT_EQ(processingFailure([&] { writeFloat16(*target, *floats, 4, 3, "kv_v_1"); }),
            "Chatterbox synthesis failed: tensor 'kv_v_1' needs values 4 to 7 of a source of 6");
  EXPECT_EQ(processingFailure([&] { writeFloat16(*target, *floats, -1, 1, "kv_v_1"); }),
            "Chatterbox synthesis failed: tensor 'kv_v_1' needs values -1 to 0 of a source of 6");
  EXPECT_EQ(target->value(0), 7.0);
}

}  // namespace
}  // namespace multi_array_conversions_test
}  // namespace corvane
