#pragma once

#include <cstddef>
#include <span>

namespace platform::dsp {

enum class Transpose { no, yes };

// Row-major matrix products through BLAS: C = alpha·op(A)·op(B) + beta·C with op(A) m × k,
// op(B) k × n and C m × n, each matrix dense (leading dimension = its column count as stored).
// Throws std::invalid_argument when a span is too short and std::length_error when a dimension
// does not fit BLAS's 32-bit integers.
void sgemm(Transpose transA, Transpose transB, std::size_t m, std::size_t n, std::size_t k,
           float alpha, std::span<const float> a, std::span<const float> b, float beta,
           std::span<float> c);
void dgemm(Transpose transA, Transpose transB, std::size_t m, std::size_t n, std::size_t k,
           double alpha, std::span<const double> a, std::span<const double> b, double beta,
           std::span<double> c);

// y = alpha·op(A)·x + beta·y for a row-major `rows` × `columns` matrix A.
void sgemv(Transpose transA, std::size_t rows, std::size_t columns, float alpha,
           std::span<const float> a, std::span<const float> x, float beta, std::span<float> y);
void dgemv(Transpose transA, std::size_t rows, std::size_t columns, double alpha,
           std::span<const double> a, std::span<const double> x, double beta, std::span<double> y);

}  // namespace platform::dsp
