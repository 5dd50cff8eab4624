#include "platform/ml/float16.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace platform::ml {
namespace {

TEST(Float16Test, ConvertsKnownValuesBothWays) {
  struct Case {
    float value;
    std::uint16_t bits;
  };
  const Case cases[] = {
      {0.0f, 0x0000},
      {-0.0f, 0x8000},
      {1.0f, 0x3C00},
      {-2.0f, 0xC000},
      {0.5f, 0x3800},
      {65504.0f, 0x7BFF},        // largest finite
      {6.1035156e-05f, 0x0400},  // smallest normal
      {5.9604645e-08f, 0x0001},  // smallest subnormal
      {std::numeric_limits<float>::infinity(), 0x7C00},
      {-std::numeric_limits<float>::infinity(), 0xFC00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(floatToFloat16Bits(c.value), c.bits);
    EXPECT_EQ(float16BitsToFloat(c.bits), c.value);
  }
}

TEST(Float16Test, RoundsToNearestEvenAndSaturatesToInfinity) {
  struct Case {
    float value;
    std::uint16_t bits;
  };
  const Case cases[] = {
      {1.0f + 1.0f / 2048, 0x3C00},  // halfway, rounds to the even neighbour
      {1.0f + 3.0f / 2048, 0x3C02},  // halfway, rounds up to even
      {1.0f + 1.0f / 1500, 0x3C01},  // above halfway
      {65520.0f, 0x7C00},            // rounds past the largest finite value
      {1e10f, 0x7C00},               // overflow
      {1e-10f, 0x0000},              // underflow
      {2.9802322e-08f, 0x0000},      // half the smallest subnormal: to even (zero)
      {8.940697e-08f, 0x0002},       // 1.5 subnormal steps: to even
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(floatToFloat16Bits(c.value), c.bits);
  }
}

TEST(Float16Test, NaNStaysNaN) {
  const std::uint16_t bits = floatToFloat16Bits(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(bits & 0x7C00, 0x7C00);
  EXPECT_NE(bits & 0x03FF, 0);
  EXPECT_TRUE(std::isnan(float16BitsToFloat(bits)));
}

TEST(Float16Test, EveryHalfSurvivesARoundTripThroughFloat) {
  for (std::uint32_t bits = 0; bits <= 0xFFFF; ++bits) {
    const float value = float16BitsToFloat(static_cast<std::uint16_t>(bits));
    if (std::isnan(value)) continue;
    ASSERT_EQ(floatToFloat16Bits(value), bits) << bits;
  }
}

TEST(Float16Test, BulkConversionsMatchTheScalarOnes) {
  const std::vector<float> values{0.25f, -3.5f, 1000.0f};
  std::vector<std::uint16_t> halves(3);
  std::vector<float> back(3);
  convertFloat32ToFloat16(values, halves);
  convertFloat16ToFloat32(halves, back);
  EXPECT_EQ(halves[1], floatToFloat16Bits(-3.5f));
  EXPECT_EQ(back, values);
}

}  // namespace
}  // namespace platform::ml
