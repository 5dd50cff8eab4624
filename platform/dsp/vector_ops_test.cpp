#include "platform/dsp/vector_ops.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace platform::dsp {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
const float nan = std::numeric_limits<float>::quiet_NaN();

TEST(VectorOps, MaxWithIndexTakesTheFirstOfEqualMaximaAndSkipsNaN) {
  struct Case {
    std::vector<float> x;
    float value;
    std::size_t index;
  };
  const Case cases[] = {
      {{}, 0, 0},
      {{-3}, -3, 0},
      {{1, 5, 2, 5}, 5, 1},
      {{nan, -1, -2}, -1, 1},
      {{-inf, -inf}, -inf, 0},
  };
  for (const Case& c : cases) {
    const MaxWithIndex m = maxWithIndex(c.x);
    EXPECT_EQ(m.value, c.value);
    EXPECT_EQ(m.index, c.index);
  }
}

TEST(VectorOps, ReductionsOverAKnownVector) {
  const std::vector<float> x{3, -4, 0, 1};
  const std::vector<float> y{1, 2, 3, 4};
  EXPECT_FLOAT_EQ(sum(x), 0);
  EXPECT_FLOAT_EQ(sumOfSquares(x), 26);
  EXPECT_FLOAT_EQ(meanSquare(x), 6.5f);
  EXPECT_FLOAT_EQ(rootMeanSquare(x), std::sqrt(6.5f));
  EXPECT_FLOAT_EQ(dot(x, y), 3 - 8 + 0 + 4);
  EXPECT_EQ(rootMeanSquare({}), 0);
  EXPECT_THROW(dot(x, std::vector<float>{1}), std::invalid_argument);
}

TEST(VectorOps, ElementWiseOperationsWorkInPlace) {
  std::vector<float> x{1, 4, 9, -2};
  const std::vector<float> y{2, 2, 2, 2};
  multiply(x, y, x);
  EXPECT_EQ(x, (std::vector<float>{2, 8, 18, -4}));
  add(x, y, x);
  EXPECT_EQ(x, (std::vector<float>{4, 10, 20, -2}));
  scale(x, 0.5f, x);
  EXPECT_EQ(x, (std::vector<float>{2, 5, 10, -1}));
  addScalar(x, 1, x);
  addScalar(x, -1, x);
  lowerThreshold(x, 3, x);
  EXPECT_EQ(x, (std::vector<float>{3, 5, 10, 3}));
  clip(x, 4, 6, x);
  EXPECT_EQ(x, (std::vector<float>{4, 5, 6, 4}));
  square(x, x);
  squareRoot(x, x);
  EXPECT_EQ(x, (std::vector<float>{4, 5, 6, 4}));
  naturalLog(x, x);
  exponential(x, x);
  for (std::size_t i = 0; i < x.size(); ++i)
    EXPECT_NEAR(x[i], (std::vector<float>{4, 5, 6, 4})[i], 1e-5);
  std::vector<float> shortOut(3);
  EXPECT_THROW(square(x, shortOut), std::invalid_argument);
  EXPECT_THROW(clip(x, 2, 1, x), std::invalid_argument);
}

// Spectrogram logs take a branch-free path over positive normal numbers; every other value, and
// any span holding one, goes through std::log.
TEST(VectorOps, NaturalLogStaysWithinTwoUnitsInTheLastPlaceOfStdLog) {
  std::vector<float> x;
  for (float v = std::numeric_limits<float>::min(); v < 1e38f; v *= 1.0137f) x.push_back(v);
  for (float v = 0.5f; v < 2.0f; v += 1.0f / 4096) x.push_back(v);  // around 1, where it is hardest
  x.push_back(std::numeric_limits<float>::max());
  std::vector<float> logs(x.size());
  naturalLog(x, logs);
  for (std::size_t i = 0; i < x.size(); ++i) {
    const float expected = std::log(x[i]);
    const float unit = std::nextafter(std::abs(expected), inf) - std::abs(expected);
    ASSERT_LE(std::abs(logs[i] - expected), 2 * unit) << x[i];
  }
  // Odd lengths end in a partial group; in place is allowed.
  std::vector<float> rest(x.begin(), x.begin() + 13);
  naturalLog(rest, rest);
  for (std::size_t i = 0; i < rest.size(); ++i) EXPECT_EQ(rest[i], logs[i]);

  const std::vector<float> special{0.0f, -0.0f, -1.0f, inf, nan, 1e-40f, 2.0f};
  std::vector<float> specialLogs(special.size());
  naturalLog(special, specialLogs);
  for (std::size_t i = 0; i < special.size(); ++i) {
    const float expected = std::log(special[i]);
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(specialLogs[i])) << special[i];
    } else {
      EXPECT_EQ(specialLogs[i], expected) << special[i];
    }
  }
}

TEST(VectorOps, SoftmaxFamilyIsStableForLargeAndInfiniteInputs) {
  const std::vector<float> big{1000, 1000};
  EXPECT_NEAR(logSumExp(big), 1000 + std::log(2.0f), 1e-3);
  std::vector<float> out(2);
  softmax(big, out);
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  EXPECT_FLOAT_EQ(out[1], 0.5f);

  const std::vector<float> masked{-inf, 2, -inf};
  std::vector<float> probabilities(3), logs(3);
  softmax(masked, probabilities);
  logSoftmax(masked, logs);
  EXPECT_EQ(probabilities, (std::vector<float>{0, 1, 0}));
  EXPECT_EQ(logs[0], -inf);
  EXPECT_FLOAT_EQ(logs[1], 0);
  EXPECT_EQ(logSumExp(std::span<const float>{}), -inf);
  EXPECT_EQ(logSumExp(std::vector<float>{-inf}), -inf);
}

TEST(VectorOps, DoublePrecisionStepsMatchTheirDefinitions) {
  std::vector<double> x{0.5, 2.0, -1.0, 2.0};
  const MaxWithIndexOf<double> top = maxWithIndex(std::span<const double>(x));
  EXPECT_EQ(top.value, 2.0);
  EXPECT_EQ(top.index, 1u);
  EXPECT_DOUBLE_EQ(sum(std::span<const double>(x)), 3.5);
  EXPECT_DOUBLE_EQ(sumOfSquares(std::span<const double>(x)), 9.25);
  EXPECT_DOUBLE_EQ(dot(std::span<const double>(x), std::span<const double>(x)), 9.25);
  EXPECT_DOUBLE_EQ(logSumExp(std::span<const double>(x)),
                   std::log(std::exp(0.5) + 2 * std::exp(2.0) + std::exp(-1.0)));
  std::vector<double> p(4);
  softmax(x, p);
  EXPECT_NEAR(sum(std::span<const double>(p)), 1.0, 1e-15);
  EXPECT_DOUBLE_EQ(p[1], p[3]);
  addScalar(x, -0.5, x);
  scale(x, 2.0, x);
  lowerThreshold(x, 0.0, x);
  EXPECT_EQ(x, (std::vector<double>{0, 3, 0, 3}));
  multiply(x, x, x);
  add(x, x, x);
  exponential(x, x);
  naturalLog(x, x);
  EXPECT_EQ(x, (std::vector<double>{0, 18, 0, 18}));
}

TEST(VectorOps, TopKOrdersByValueThenIndex) {
  const std::vector<float> x{0.1f, 0.7f, 0.2f, 0.7f, 0.05f};
  const TopK top = topK(x, 3);
  EXPECT_EQ(top.values, (std::vector<float>{0.7f, 0.7f, 0.2f}));
  EXPECT_EQ(top.indices, (std::vector<std::int32_t>{1, 3, 2}));
  EXPECT_EQ(topK(x, 10).indices.size(), 5u);
  EXPECT_TRUE(topK(x, 0).values.empty());
}

TEST(VectorOps, TransposesARowMajorMatrix) {
  const std::vector<float> m{1, 2, 3, 4, 5, 6};  // 2 × 3
  std::vector<float> t(6);
  transpose(m, 2, 3, t);
  EXPECT_EQ(t, (std::vector<float>{1, 4, 2, 5, 3, 6}));
  std::vector<float> same = m;
  EXPECT_THROW(transpose(same, 2, 3, same), std::invalid_argument);
}

TEST(VectorOps, HalfPrecisionRoundsToNearestEven) {
  struct Case {
    float value;
    std::uint16_t half;
  };
  const Case cases[] = {
      {1.0f, 0x3c00}, {-2.0f, 0xc000},         {65504.0f, 0x7bff},       {65520.0f, 0x7c00},
      {inf, 0x7c00},  {5.9604645e-8f, 0x0001}, {0.0f, 0x0000},           {-0.0f, 0x8000},
      {0.1f, 0x2e66}, {1.0009765625f, 0x3c01}, {1.00048828125f, 0x3c00},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(floatToHalf(c.value), c.half) << c.value;
  }
  std::vector<std::uint16_t> halves{0x3c00, 0x0001, 0xfc00};
  std::vector<float> floats(3);
  halfToFloat(halves, floats);
  EXPECT_EQ(floats, (std::vector<float>{1.0f, 5.9604645e-8f, -inf}));
  EXPECT_TRUE(std::isnan(halfToFloat(std::uint16_t{0x7e00})));
}

// The bulk conversions may take the processor's instructions; every half value, and floats from
// every exponent with rounding ties, convert as the scalar functions do, at any length.
TEST(VectorOps, BulkHalfConversionsEqualTheScalarOnes) {
  std::vector<std::uint16_t> everyHalf(65536 + 5);
  for (std::size_t i = 0; i < everyHalf.size(); ++i) everyHalf[i] = static_cast<std::uint16_t>(i);
  std::vector<float> widened(everyHalf.size());
  halfToFloat(everyHalf, widened);
  for (std::size_t i = 0; i < everyHalf.size(); ++i) {
    const float expected = halfToFloat(everyHalf[i]);
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(widened[i])) << i;
    } else {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(widened[i]), std::bit_cast<std::uint32_t>(expected))
          << i;
    }
  }
  std::vector<float> floats;
  for (std::uint32_t bits = 0; bits < 0xff800000U; bits += 0x4001U) {
    floats.push_back(std::bit_cast<float>(bits));
    floats.push_back(std::bit_cast<float>(bits | 0x1000U));  // a tie at the half's last place
  }
  floats.push_back(inf);
  floats.push_back(-inf);
  std::vector<std::uint16_t> narrowed(floats.size());
  floatToHalf(floats, narrowed);
  for (std::size_t i = 0; i < floats.size(); ++i) {
    if (std::isnan(floats[i])) {
      EXPECT_TRUE(std::isnan(halfToFloat(narrowed[i]))) << i;
    } else {
      EXPECT_EQ(narrowed[i], floatToHalf(floats[i])) << floats[i];
    }
  }
}

}  // namespace
}  // namespace platform::dsp
