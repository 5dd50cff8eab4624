#include "platform/dsp/vector_ops.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/dsp/cloned_for_avx2.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace platform::dsp {
namespace {

void requireSameLength(std::size_t a, std::size_t b, const char* operation) {
  if (a != b) throw std::invalid_argument(std::string(operation) + ": lengths differ");
}

template <typename T, typename F>
void map(std::span<const T> x, std::span<T> out, const char* operation, F f) {
  requireSameLength(x.size(), out.size(), operation);
  for (std::size_t i = 0; i < x.size(); ++i) out[i] = f(x[i]);
}

template <typename T, typename F>
void zip(std::span<const T> a, std::span<const T> b, std::span<T> out, const char* operation, F f) {
  requireSameLength(a.size(), b.size(), operation);
  requireSameLength(a.size(), out.size(), operation);
  for (std::size_t i = 0; i < a.size(); ++i) out[i] = f(a[i], b[i]);
}

template <typename T>
MaxWithIndexOf<T> maxWithIndexOf(std::span<const T> x) {
  MaxWithIndexOf<T> best;
  bool found = false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (std::isnan(x[i])) continue;
    if (!found || x[i] > best.value) {
      best = {x[i], i};
      found = true;
    }
  }
  return best;
}

template <typename T>
T sumOf(std::span<const T> x) {
  return std::accumulate(x.begin(), x.end(), T{0});
}

template <typename T>
T sumOfSquaresOf(std::span<const T> x) {
  T total = 0;
  for (T v : x) total += v * v;
  return total;
}

template <typename T>
T dotOf(std::span<const T> a, std::span<const T> b) {
  requireSameLength(a.size(), b.size(), "dot");
  T total = 0;
  for (std::size_t i = 0; i < a.size(); ++i) total += a[i] * b[i];
  return total;
}

// The maximum and Σ e^(x − max); the maximum is −∞ for an empty vector. Softmax and its log
// subtract the maximum before the exponential and divide afterwards, so large inputs keep full
// precision instead of going through a rounded logarithm of the sum.
template <typename T>
std::pair<T, T> shiftedExpSum(std::span<const T> x) {
  constexpr T minusInfinity = -std::numeric_limits<T>::infinity();
  if (x.empty()) return {minusInfinity, T{1}};
  const T top = maxWithIndexOf(x).value;
  if (std::isinf(top)) return {top, T{1}};
  T total = 0;
  for (T v : x) total += std::exp(v - top);
  return {top, total};
}

template <typename T>
T logSumExpOf(std::span<const T> x) {
  const auto [top, total] = shiftedExpSum(x);
  return top + std::log(total);
}

template <typename T>
void softmaxOf(std::span<const T> x, std::span<T> out) {
  requireSameLength(x.size(), out.size(), "softmax");
  const auto [top, total] = shiftedExpSum(x);
  for (std::size_t i = 0; i < x.size(); ++i) out[i] = std::exp(x[i] - top) / total;
}

}  // namespace

MaxWithIndexOf<float> maxWithIndex(std::span<const float> x) { return maxWithIndexOf(x); }
MaxWithIndexOf<double> maxWithIndex(std::span<const double> x) { return maxWithIndexOf(x); }

float sum(std::span<const float> x) { return sumOf(x); }
double sum(std::span<const double> x) { return sumOf(x); }
float sumOfSquares(std::span<const float> x) { return sumOfSquaresOf(x); }
double sumOfSquares(std::span<const double> x) { return sumOfSquaresOf(x); }

float meanSquare(std::span<const float> x) {
  return x.empty() ? 0.0f : sumOfSquares(x) / static_cast<float>(x.size());
}

float rootMeanSquare(std::span<const float> x) { return std::sqrt(meanSquare(x)); }

float dot(std::span<const float> a, std::span<const float> b) { return dotOf(a, b); }
double dot(std::span<const double> a, std::span<const double> b) { return dotOf(a, b); }

void add(std::span<const float> a, std::span<const float> b, std::span<float> out) {
  zip(a, b, out, "add", [](float x, float y) { return x + y; });
}
void add(std::span<const double> a, std::span<const double> b, std::span<double> out) {
  zip(a, b, out, "add", [](double x, double y) { return x + y; });
}

void multiply(std::span<const float> a, std::span<const float> b, std::span<float> out) {
  zip(a, b, out, "multiply", [](float x, float y) { return x * y; });
}
void multiply(std::span<const double> a, std::span<const double> b, std::span<double> out) {
  zip(a, b, out, "multiply", [](double x, double y) { return x * y; });
}

void square(std::span<const float> x, std::span<float> out) {
  map(x, out, "square", [](float v) { return v * v; });
}

void scale(std::span<const float> x, float factor, std::span<float> out) {
  map(x, out, "scale", [factor](float v) { return v * factor; });
}
void scale(std::span<const double> x, double factor, std::span<double> out) {
  map(x, out, "scale", [factor](double v) { return v * factor; });
}

void addScalar(std::span<const float> x, float offset, std::span<float> out) {
  map(x, out, "addScalar", [offset](float v) { return v + offset; });
}
void addScalar(std::span<const double> x, double offset, std::span<double> out) {
  map(x, out, "addScalar", [offset](double v) { return v + offset; });
}

void lowerThreshold(std::span<const float> x, float floor, std::span<float> out) {
  map(x, out, "lowerThreshold", [floor](float v) { return v < floor ? floor : v; });
}
void lowerThreshold(std::span<const double> x, double floor, std::span<double> out) {
  map(x, out, "lowerThreshold", [floor](double v) { return v < floor ? floor : v; });
}

void clip(std::span<const float> x, float low, float high, std::span<float> out) {
  if (low > high) throw std::invalid_argument("clip: low above high");
  map(x, out, "clip", [low, high](float v) { return std::clamp(v, low, high); });
}

void squareRoot(std::span<const float> x, std::span<float> out) {
  map(x, out, "squareRoot", [](float v) { return std::sqrt(v); });
}

namespace {

bool isPositiveNormal(float v) {
  return std::bit_cast<std::uint32_t>(v) - 0x00800000u < 0x7f800000u - 0x00800000u;
}

// Eight lanes in GCC's vector extension: the build's -O2 leaves plain loops unvectorised.
using Floats8 = float __attribute__((vector_size(32)));
using Ints8 = std::int32_t __attribute__((vector_size(32)));

// The classic single-precision logarithm (a degree-9 polynomial around 1 after splitting off the
// exponent) of eight values, without branches; within two units in the last place of std::log.
// Only for positive normal numbers.
[[gnu::always_inline]] inline void logOfPositiveNormals8(const float* in, float* out) {
  Floats8 x;
  std::memcpy(&x, in, sizeof x);
  const Ints8 bits = __builtin_bit_cast(Ints8, x);
  // The mantissa in [0.5, 1), moved to [sqrt(1/2), sqrt(2)) around 1.
  const Floats8 half = __builtin_bit_cast(Floats8, (bits & 0x007fffff) | 0x3f000000);
  const Ints8 low = half < 0.70710678f;  // all ones where true
  const Floats8 exponent = __builtin_convertvector(((bits >> 23) & 0xff) - 126 + low, Floats8);
  const Ints8 chosen =
      (__builtin_bit_cast(Ints8, half + half) & low) | (__builtin_bit_cast(Ints8, half) & ~low);
  const Floats8 m = __builtin_bit_cast(Floats8, chosen) - 1.0f;
  const Floats8 z = m * m;
  Floats8 y = m * 7.0376836292e-2f - 1.1514610310e-1f;
  y = y * m + 1.1676998740e-1f;
  y = y * m - 1.2420140846e-1f;
  y = y * m + 1.4249322787e-1f;
  y = y * m - 1.6668057665e-1f;
  y = y * m + 2.0000714765e-1f;
  y = y * m - 2.4999993993e-1f;
  y = y * m + 3.3333331174e-1f;
  y = y * m * z - 2.12194440e-4f * exponent - 0.5f * z;
  const Floats8 result = m + y + 0.693359375f * exponent;
  std::memcpy(out, &result, sizeof result);
}

// Cloned for AVX2 with FMA, since the callers run it over whole spectrograms.
SAYL_CLONED_FOR_AVX2 void logOfPositiveNormals(const float* x, float* out, std::size_t count) {
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) logOfPositiveNormals8(x + i, out + i);
  if (i == count) return;
  float rest[8];
  for (std::size_t lane = 0; lane < 8; ++lane) rest[lane] = i + lane < count ? x[i + lane] : 1.0f;
  logOfPositiveNormals8(rest, rest);
  for (std::size_t lane = 0; i + lane < count; ++lane) out[i + lane] = rest[lane];
}

}  // namespace

void naturalLog(std::span<const float> x, std::span<float> out) {
  requireSameLength(x.size(), out.size(), "naturalLog");
  bool allPositiveNormal = true;
  for (float v : x) allPositiveNormal &= isPositiveNormal(v);
  if (allPositiveNormal) {
    logOfPositiveNormals(x.data(), out.data(), x.size());
    return;
  }
  for (std::size_t i = 0; i < x.size(); ++i) out[i] = std::log(x[i]);
}
void naturalLog(std::span<const double> x, std::span<double> out) {
  map(x, out, "naturalLog", [](double v) { return std::log(v); });
}

void exponential(std::span<const float> x, std::span<float> out) {
  map(x, out, "exponential", [](float v) { return std::exp(v); });
}
void exponential(std::span<const double> x, std::span<double> out) {
  map(x, out, "exponential", [](double v) { return std::exp(v); });
}

float logSumExp(std::span<const float> x) { return logSumExpOf(x); }
double logSumExp(std::span<const double> x) { return logSumExpOf(x); }

void softmax(std::span<const float> x, std::span<float> out) { softmaxOf(x, out); }
void softmax(std::span<const double> x, std::span<double> out) { softmaxOf(x, out); }

void logSoftmax(std::span<const float> x, std::span<float> out) {
  requireSameLength(x.size(), out.size(), "logSoftmax");
  const auto [top, total] = shiftedExpSum(x);
  const float logTotal = std::log(total);
  for (std::size_t i = 0; i < x.size(); ++i) out[i] = (x[i] - top) - logTotal;
}

TopK topK(std::span<const float> x, std::size_t k) {
  k = std::min(k, x.size());
  std::vector<std::int32_t> order(x.size());
  std::iota(order.begin(), order.end(), 0);
  std::partial_sort(
      order.begin(), order.begin() + static_cast<std::ptrdiff_t>(k), order.end(),
      [&x](std::int32_t a, std::int32_t b) { return x[a] > x[b] || (x[a] == x[b] && a < b); });
  order.resize(k);
  TopK result;
  result.values.reserve(k);
  for (std::int32_t index : order) result.values.push_back(x[index]);
  result.indices = std::move(order);
  return result;
}

void transpose(std::span<const float> matrix, std::size_t rows, std::size_t columns,
               std::span<float> out) {
  requireSameLength(matrix.size(), rows * columns, "transpose");
  requireSameLength(out.size(), rows * columns, "transpose");
  if (matrix.data() == out.data()) throw std::invalid_argument("transpose: not in place");
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) out[c * rows + r] = matrix[r * columns + c];
  }
}

float halfToFloat(std::uint16_t half) { return static_cast<float>(std::bit_cast<_Float16>(half)); }

std::uint16_t floatToHalf(float value) {
  return std::bit_cast<std::uint16_t>(static_cast<_Float16>(value));
}

namespace {

#if defined(__x86_64__)
// Without these instructions the compiler converts each value in a library routine, which makes
// a model's half-precision outputs cost more than the model. Both round to nearest, ties to even,
// like the scalar conversion.
bool hasHalfConversionInstructions() {
  static const bool has = __builtin_cpu_supports("f16c") && __builtin_cpu_supports("avx");
  return has;
}

__attribute__((target("f16c,avx"))) std::size_t halfToFloatEights(const std::uint16_t* half,
                                                                  float* out, std::size_t count) {
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i packed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(half + i));
    _mm256_storeu_ps(out + i, _mm256_cvtph_ps(packed));
  }
  return i;
}

__attribute__((target("f16c,avx"))) std::size_t floatToHalfEights(const float* x,
                                                                  std::uint16_t* out,
                                                                  std::size_t count) {
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i packed =
        _mm256_cvtps_ph(_mm256_loadu_ps(x + i), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
  }
  return i;
}
#endif

}  // namespace

void halfToFloat(std::span<const std::uint16_t> half, std::span<float> out) {
  requireSameLength(half.size(), out.size(), "halfToFloat");
  std::size_t i = 0;
#if defined(__x86_64__)
  if (hasHalfConversionInstructions()) i = halfToFloatEights(half.data(), out.data(), half.size());
#endif
  for (; i < half.size(); ++i) out[i] = halfToFloat(half[i]);
}

void floatToHalf(std::span<const float> x, std::span<std::uint16_t> out) {
  requireSameLength(x.size(), out.size(), "floatToHalf");
  std::size_t i = 0;
#if defined(__x86_64__)
  if (hasHalfConversionInstructions()) i = floatToHalfEights(x.data(), out.data(), x.size());
#endif
  for (; i < x.size(); ++i) out[i] = floatToHalf(x[i]);
}

}  // namespace platform::dsp
