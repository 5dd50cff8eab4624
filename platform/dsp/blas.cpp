#include "platform/dsp/blas.h"

#include <cblas.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace platform::dsp {
namespace {

blasint dimension(std::size_t value) {
  if (value > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw std::length_error("BLAS dimension beyond the 32-bit range");
  }
  return static_cast<blasint>(value);
}

// OpenBLAS hands a product above a small size to its own thread pool, whose threads spin
// (sched_yield) while they wait for work and for each other. On a machine busy with other work
// they are descheduled in turn and every small product waits for them: the mel front end fell
// from tens of thousands of frames per second to a few hundred. Products run on the calling
// thread; callers that want parallel work split it above this layer. The count is the process's:
// it is set before this layer's first product, once, and holds from then on for any other BLAS
// caller too, whether it called before or not. The pool the library started at load goes to
// sleep moments later and is never woken.
void runOnTheCallingThread() {
  static const bool once = [] {
    openblas_set_num_threads(1);
    return true;
  }();
  (void)once;
}

CBLAS_TRANSPOSE flag(Transpose t) { return t == Transpose::yes ? CblasTrans : CblasNoTrans; }

void requireSize(std::size_t have, std::size_t need, const char* what) {
  if (have < need) throw std::invalid_argument(std::string(what) + " too short");
}

struct GemmShape {
  blasint m, n, k, lda, ldb, ldc;
};

GemmShape gemmShape(Transpose transA, Transpose transB, std::size_t m, std::size_t n, std::size_t k,
                    std::size_t aSize, std::size_t bSize, std::size_t cSize) {
  requireSize(aSize, m * k, "gemm: A");
  requireSize(bSize, k * n, "gemm: B");
  requireSize(cSize, m * n, "gemm: C");
  const std::size_t lda = transA == Transpose::yes ? m : k;
  const std::size_t ldb = transB == Transpose::yes ? k : n;
  // BLAS rejects a leading dimension of 0 even for empty matrices.
  return {dimension(m),
          dimension(n),
          dimension(k),
          dimension(std::max<std::size_t>(lda, 1)),
          dimension(std::max<std::size_t>(ldb, 1)),
          dimension(std::max<std::size_t>(n, 1))};
}

void gemvCheck(Transpose transA, std::size_t rows, std::size_t columns, std::size_t aSize,
               std::size_t xSize, std::size_t ySize) {
  requireSize(aSize, rows * columns, "gemv: A");
  requireSize(xSize, transA == Transpose::yes ? rows : columns, "gemv: x");
  requireSize(ySize, transA == Transpose::yes ? columns : rows, "gemv: y");
}

}  // namespace

void sgemm(Transpose transA, Transpose transB, std::size_t m, std::size_t n, std::size_t k,
           float alpha, std::span<const float> a, std::span<const float> b, float beta,
           std::span<float> c) {
  const GemmShape s = gemmShape(transA, transB, m, n, k, a.size(), b.size(), c.size());
  if (m == 0 || n == 0) return;
  runOnTheCallingThread();
  cblas_sgemm(CblasRowMajor, flag(transA), flag(transB), s.m, s.n, s.k, alpha, a.data(), s.lda,
              b.data(), s.ldb, beta, c.data(), s.ldc);
}

void dgemm(Transpose transA, Transpose transB, std::size_t m, std::size_t n, std::size_t k,
           double alpha, std::span<const double> a, std::span<const double> b, double beta,
           std::span<double> c) {
  const GemmShape s = gemmShape(transA, transB, m, n, k, a.size(), b.size(), c.size());
  if (m == 0 || n == 0) return;
  runOnTheCallingThread();
  cblas_dgemm(CblasRowMajor, flag(transA), flag(transB), s.m, s.n, s.k, alpha, a.data(), s.lda,
              b.data(), s.ldb, beta, c.data(), s.ldc);
}

void sgemv(Transpose transA, std::size_t rows, std::size_t columns, float alpha,
           std::span<const float> a, std::span<const float> x, float beta, std::span<float> y) {
  gemvCheck(transA, rows, columns, a.size(), x.size(), y.size());
  if (rows == 0 || columns == 0) return;
  runOnTheCallingThread();
  cblas_sgemv(CblasRowMajor, flag(transA), dimension(rows), dimension(columns), alpha, a.data(),
              dimension(columns), x.data(), 1, beta, y.data(), 1);
}

void dgemv(Transpose transA, std::size_t rows, std::size_t columns, double alpha,
           std::span<const double> a, std::span<const double> x, double beta, std::span<double> y) {
  gemvCheck(transA, rows, columns, a.size(), x.size(), y.size());
  if (rows == 0 || columns == 0) return;
  runOnTheCallingThread();
  cblas_dgemv(CblasRowMajor, flag(transA), dimension(rows), dimension(columns), alpha, a.data(),
              dimension(columns), x.data(), 1, beta, y.data(), 1);
}

}  // namespace platform::dsp
