#include "engine/tts/luxtts/luxtts_solver.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/tts/frontend/split_mix64.h"
#include "engine/tts/luxtts/luxtts_constants.h"
#include "engine/tts/luxtts/luxtts_error.h"

namespace corvane::LuxTtsSolver {

namespace {

constexpr std::uint64_t defaultNoiseSeed = 0xdeadbeefcafebabeULL;

class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() { return splitMix64Next(state_); }
  double uniform() { return splitMix64Uniform(state_); }

 private:
  std::uint64_t state_;
};

}  // namespace

std::vector<double> timeSteps(int numSteps, double tShift) {
  std::vector<double> steps;
  for (int j = 0; j <= numSteps; ++j) {
    const double u = static_cast<double>(j) / numSteps;
    steps.push_back(tShift * u / (1 + (tShift - 1) * u));
  }
  return steps;
}

std::vector<std::int64_t> tokensIndex(std::int64_t tokensCount, std::int64_t featuresLength) {
  const std::int64_t perToken = featuresLength / tokensCount;
  if (perToken < 1) throw LuxTtsError::degenerateDuration(featuresLength, tokensCount);
  std::vector<std::int64_t> index(static_cast<std::size_t>(featuresLength));
  for (std::int64_t k = 0; k < featuresLength; ++k) {
    index[static_cast<std::size_t>(k)] = k < tokensCount * perToken ? k / perToken : tokensCount;
  }
  return index;
}

std::optional<std::int64_t> generatedFrameEstimate(std::int64_t promptFrames,
                                                   std::int64_t promptTokenCount,
                                                   std::int64_t textTokenCount, double speed) {
  const double estimate = std::ceil(
      static_cast<double>(textTokenCount) *
      (static_cast<double>(promptFrames) / static_cast<double>(promptTokenCount)) / speed);
  if (!std::isfinite(estimate) ||
      estimate >= static_cast<double>(std::numeric_limits<std::int64_t>::max()) || estimate < 0) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(estimate);
}

std::int64_t featuresLength(std::int64_t promptFrames, std::int64_t promptTokenCount,
                            std::int64_t textTokenCount, double speed) {
  return promptFrames +
         generatedFrameEstimate(promptFrames, promptTokenCount, textTokenCount, speed).value_or(0);
}

std::vector<double> anchorEulerUpdate(std::span<const double> x, std::span<const double> v,
                                      double tCur, double tNext, bool isLast) {
  std::vector<double> result(x.size());
  for (std::size_t n = 0; n < x.size(); ++n) {
    const double x1 = x[n] + (1 - tCur) * v[n];
    if (isLast) {
      result[n] = x1;
    } else {
      const double x0 = x[n] - tCur * v[n];
      result[n] = (1 - tNext) * x0 + tNext * x1;
    }
  }
  return result;
}

void anchorEulerStep(std::span<float> x, std::span<const float> v, float tCur, float tNext,
                     bool isLast) {
  const float toEnd = 1 - tCur;
  float* values = x.data();
  const float* velocity = v.data();
  const std::size_t count = x.size();
  // Two plain loops rather than a choice per element, so the compiler vectorises each.
  if (isLast) {
    for (std::size_t n = 0; n < count; ++n) values[n] = values[n] + toEnd * velocity[n];
    return;
  }
  const float keep = 1 - tNext;
  for (std::size_t n = 0; n < count; ++n) {
    const float x1 = values[n] + toEnd * velocity[n];
    values[n] = keep * (values[n] - tCur * velocity[n]) + tNext * x1;
  }
}

void writeTextCondition(std::span<const float> embeddings, std::span<const std::int64_t> alignment,
                        std::span<float> condition) {
  const std::size_t width = LuxTtsConstants::featDim;
  for (std::size_t frame = 0; frame < alignment.size(); ++frame) {
    const float* row = embeddings.data() + static_cast<std::size_t>(alignment[frame]) * width;
    std::copy(row, row + width, condition.data() + frame * width);
  }
}

std::vector<float> noise(std::uint64_t seed, std::size_t count) {
  SplitMix64 generator(seed == 0 ? defaultNoiseSeed : seed);
  constexpr double smallest = std::numeric_limits<double>::min();
  std::vector<float> values(count);
  for (float& value : values) {
    const double u1 = std::max(generator.uniform(), smallest);
    const double u2 = std::max(generator.uniform(), smallest);
    value =
        static_cast<float>(std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2));
  }
  return values;
}

}  // namespace corvane::LuxTtsSolver
