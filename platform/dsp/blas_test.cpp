#include "platform/dsp/blas.h"

#include <cblas.h>
#include <gtest/gtest.h>

#include <vector>

namespace platform::dsp {
namespace {

// Element (r, c) of op(M) for a row-major matrix stored with `columns` columns.
template <typename T>
T at(const std::vector<T>& m, std::size_t columns, bool transposed, std::size_t r, std::size_t c) {
  return transposed ? m[c * columns + r] : m[r * columns + c];
}

struct GemmCase {
  Transpose transA, transB;
};

class Gemm : public ::testing::TestWithParam<GemmCase> {};

TEST_P(Gemm, MatchesTheDefinitionInBothPrecisions) {
  const auto [transA, transB] = GetParam();
  const std::size_t m = 3, n = 4, k = 5;
  const bool ta = transA == Transpose::yes, tb = transB == Transpose::yes;
  std::vector<float> a(m * k), b(k * n), c(m * n, 1.0f);
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<float>(i % 7) - 3;
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<float>(i % 5) * 0.5f;
  std::vector<double> ad(a.begin(), a.end()), bd(b.begin(), b.end()), cd(c.begin(), c.end());

  sgemm(transA, transB, m, n, k, 2.0f, a, b, 0.5f, c);
  dgemm(transA, transB, m, n, k, 2.0, ad, bd, 0.5, cd);
  for (std::size_t r = 0; r < m; ++r) {
    for (std::size_t col = 0; col < n; ++col) {
      double expected = 0.5;
      for (std::size_t i = 0; i < k; ++i) {
        expected += 2.0 * at(a, ta ? m : k, ta, r, i) * at(b, tb ? k : n, tb, i, col);
      }
      EXPECT_FLOAT_EQ(c[r * n + col], static_cast<float>(expected));
      EXPECT_DOUBLE_EQ(cd[r * n + col], expected);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Transposes, Gemm,
                         ::testing::Values(GemmCase{Transpose::no, Transpose::no},
                                           GemmCase{Transpose::yes, Transpose::no},
                                           GemmCase{Transpose::no, Transpose::yes},
                                           GemmCase{Transpose::yes, Transpose::yes}));

TEST(Gemv, MultipliesByTheMatrixOrItsTranspose) {
  const std::vector<float> a{1, 2, 3, 4, 5, 6};  // 2 × 3
  std::vector<float> y2{1, 1};
  sgemv(Transpose::no, 2, 3, 1.0f, a, std::vector<float>{1, 0, -1}, 2.0f, y2);
  EXPECT_EQ(y2, (std::vector<float>{-2 + 2, -2 + 2}));
  std::vector<double> y3(3);
  dgemv(Transpose::yes, 2, 3, 1.0, std::vector<double>{1, 2, 3, 4, 5, 6}, std::vector<double>{1, 1},
        0.0, y3);
  EXPECT_EQ(y3, (std::vector<double>{5, 7, 9}));
}

TEST(Gemm, RejectsShortBuffersAndDimensionsBeyond32Bits) {
  std::vector<float> a(6), b(6), c(3);
  EXPECT_THROW(sgemm(Transpose::no, Transpose::no, 2, 2, 3, 1, a, b, 0, c), std::invalid_argument);
  std::vector<float> empty;
  EXPECT_THROW(
      sgemm(Transpose::no, Transpose::no, std::size_t{1} << 31, 0, 0, 1, empty, empty, 0, empty),
      std::length_error);
  std::vector<float> y(1);
  EXPECT_THROW(sgemv(Transpose::no, 2, 3, 1, a, std::vector<float>{1, 2}, 0, y),
               std::invalid_argument);
}

TEST(Gemm, AnEmptyInnerDimensionOnlyScalesC) {
  std::vector<float> c{2, 4};
  sgemm(Transpose::no, Transpose::no, 1, 2, 0, 1.0f, {}, {}, 0.5f, c);
  EXPECT_EQ(c, (std::vector<float>{1, 2}));
}

// The library's own pool spins while it waits, which on a busy machine makes every small product
// wait for descheduled threads.
TEST(Blas, ProductsRunOnTheCallingThreadOnly) {
  std::vector<float> c(1);
  sgemm(Transpose::no, Transpose::no, 1, 1, 1, 1.0f, std::vector<float>{2}, std::vector<float>{3},
        0.0f, c);
  EXPECT_EQ(c[0], 6.0f);
  EXPECT_EQ(openblas_get_num_threads(), 1);
}

}  // namespace
}  // namespace platform::dsp
