#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform::dsp {

// Vector routines over contiguous 32-bit floats, and 64-bit doubles where the matrix code works
// in double. Element-wise operations take equal lengths (the output as long as the inputs) and
// allow the output to be one of the inputs; a length mismatch throws std::invalid_argument.

template <typename T>
struct MaxWithIndexOf {
  T value = 0;
  std::size_t index = 0;
};
using MaxWithIndex = MaxWithIndexOf<float>;
// The largest value and the first index holding it; {0, 0} for an empty vector. NaNs are skipped.
MaxWithIndexOf<float> maxWithIndex(std::span<const float> x);
MaxWithIndexOf<double> maxWithIndex(std::span<const double> x);

float sum(std::span<const float> x);
double sum(std::span<const double> x);
float sumOfSquares(std::span<const float> x);
double sumOfSquares(std::span<const double> x);
float meanSquare(std::span<const float> x);      // 0 for an empty vector
float rootMeanSquare(std::span<const float> x);  // 0 for an empty vector
float dot(std::span<const float> a, std::span<const float> b);
double dot(std::span<const double> a, std::span<const double> b);

void add(std::span<const float> a, std::span<const float> b, std::span<float> out);
void add(std::span<const double> a, std::span<const double> b, std::span<double> out);
void multiply(std::span<const float> a, std::span<const float> b, std::span<float> out);
void multiply(std::span<const double> a, std::span<const double> b, std::span<double> out);
void square(std::span<const float> x, std::span<float> out);
void scale(std::span<const float> x, float factor, std::span<float> out);
void scale(std::span<const double> x, double factor, std::span<double> out);
void addScalar(std::span<const float> x, float offset, std::span<float> out);
void addScalar(std::span<const double> x, double offset, std::span<double> out);
// Values below `floor` become `floor`.
void lowerThreshold(std::span<const float> x, float floor, std::span<float> out);
void lowerThreshold(std::span<const double> x, double floor, std::span<double> out);
void clip(std::span<const float> x, float low, float high, std::span<float> out);
void squareRoot(std::span<const float> x, std::span<float> out);
void naturalLog(std::span<const float> x, std::span<float> out);
void naturalLog(std::span<const double> x, std::span<double> out);
void exponential(std::span<const float> x, std::span<float> out);
void exponential(std::span<const double> x, std::span<double> out);

// Normalised exponentials; a vector of −∞ except one entry gives 1 there. Empty in, empty out.
void softmax(std::span<const float> x, std::span<float> out);
void softmax(std::span<const double> x, std::span<double> out);
void logSoftmax(std::span<const float> x, std::span<float> out);
// log Σ e^x, computed stably; −∞ for an empty vector or one of −∞ only.
float logSumExp(std::span<const float> x);
double logSumExp(std::span<const double> x);
// The k largest values (descending; equal values by lower index) with their indices.
struct TopK {
  std::vector<float> values;
  std::vector<std::int32_t> indices;
};
TopK topK(std::span<const float> x, std::size_t k);

// Row-major `rows` × `columns` matrix into its `columns` × `rows` transpose.
void transpose(std::span<const float> matrix, std::size_t rows, std::size_t columns,
               std::span<float> out);

// IEEE half-precision (binary16) bit patterns and 32-bit floats, rounding to nearest even.
void halfToFloat(std::span<const std::uint16_t> half, std::span<float> out);
void floatToHalf(std::span<const float> x, std::span<std::uint16_t> out);
float halfToFloat(std::uint16_t half);
std::uint16_t floatToHalf(float value);

}  // namespace platform::dsp
