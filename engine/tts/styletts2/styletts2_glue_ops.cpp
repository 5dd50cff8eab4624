#include "engine/tts/styletts2/styletts2_glue_ops.h"

#include <array>
#include <cmath>

#include "engine/tts/styletts2/styletts2_constants.h"
#include "engine/tts/styletts2/styletts2_error.h"
#include "platform/dsp/blas.h"
#include "platform/dsp/vector_ops.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane::StyleTTS2GlueOps {

std::vector<std::int64_t> durations(const platform::ml::MLMultiArray& logits) {
  const auto& shape = logits.shape();
  if (shape.size() != 3) {
    throw StyleTTS2Error::invalidTensorShape("duration_logits", "[1, T, C]",
                                             styleTTS2ShapeText(shape));
  }
  const std::int64_t tokens = shape[1];
  const std::int64_t classes = shape[2];
  std::vector<std::int64_t> frames;
  frames.reserve(static_cast<std::size_t>(std::max<std::int64_t>(tokens, 0)));
  for (std::int64_t t = 0; t < tokens; ++t) {
    double sum = 0;
    for (std::int64_t k = 0; k < classes; ++k) {
      const std::array<std::int64_t, 3> index{0, t, k};
      const auto x = static_cast<float>(logits.value(index));
      if (std::isnan(x)) {
        throw StyleTTS2Error::inferenceFailed("duration_logits",
                                              "a duration logit is not a number");
      }
      sum += 1.0F / (1.0F + std::exp(-x));
    }
    const auto rounded = static_cast<std::int64_t>(std::round(sum));
    frames.push_back(rounded < 2 ? 1 : rounded);
  }
  return frames;
}

Alignment alignment(std::span<const std::int64_t> durations) {
  Alignment result;
  for (const std::int64_t duration : durations) result.frames += duration;
  result.matrix.assign(durations.size() * static_cast<std::size_t>(result.frames), 0.0F);
  std::int64_t start = 0;
  for (std::size_t t = 0; t < durations.size(); ++t) {
    for (std::int64_t f = start; f < start + durations[t]; ++f) {
      result.matrix[t * static_cast<std::size_t>(result.frames) + static_cast<std::size_t>(f)] =
          1.0F;
    }
    start += durations[t];
  }
  return result;
}

std::vector<float> matmul(std::span<const float> a, std::size_t rows, std::size_t inner,
                          std::span<const float> b, std::size_t cols) {
  std::vector<float> product(rows * cols, 0.0F);
  if (rows == 0 || cols == 0) return product;
  platform::dsp::sgemm(platform::dsp::Transpose::no, platform::dsp::Transpose::no, rows, cols,
                       inner, 1.0F, a, b, 0.0F, product);
  return product;
}

std::vector<float> transpose(std::span<const float> values, std::size_t rows, std::size_t cols) {
  std::vector<float> transposed(rows * cols);
  platform::dsp::transpose(values, rows, cols, transposed);
  return transposed;
}

std::vector<float> shiftRight(std::span<const float> values, std::size_t rows, std::size_t cols) {
  std::vector<float> shifted(rows * cols);
  for (std::size_t r = 0; r < rows; ++r) {
    const float* in = values.data() + r * cols;
    float* out = shifted.data() + r * cols;
    if (cols == 0) continue;
    out[0] = in[0];
    std::copy(in, in + cols - 1, out + 1);
  }
  return shifted;
}

BlendedStyle blendStyle(std::span<const float> predicted, std::span<const float> reference,
                        float alpha, float beta) {
  constexpr std::size_t half = StyleTTS2Constants::styleHalfDim;
  BlendedStyle style{std::vector<float>(half), std::vector<float>(half)};
  for (std::size_t i = 0; i < half; ++i) {
    style.acoustic[i] = reference[i] * (1.0F - alpha) + predicted[i] * alpha;
    style.prosodic[i] = reference[half + i] * (1.0F - beta) + predicted[half + i] * beta;
  }
  return style;
}

}  // namespace corvane::StyleTTS2GlueOps
