#include "engine/tts/styletts2/styletts2_glue_ops.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "engine/tts/styletts2/styletts2_constants.h"
#include "engine/tts/styletts2/styletts2_error.h"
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

std::int64_t frameCount(std::span<const std::int64_t> durations) {
  std::int64_t frames = 0;
  for (const std::int64_t duration : durations) frames += std::max<std::int64_t>(duration, 0);
  return frames;
}

void alignFrames(std::span<const float> features, std::size_t channels,
                 std::span<const std::int64_t> durations, bool tokenMajor,
                 std::span<float> frames) {
  const std::size_t tokens = durations.size();
  const auto count = static_cast<std::size_t>(frameCount(durations));
  if (features.size() != channels * tokens || frames.size() != channels * count) {
    throw std::invalid_argument("alignFrames: sizes do not match");
  }
  if (count == 0) return;
  // Values are read in place: token after token they stride by the channel count.
  const std::size_t channelStride = tokenMajor ? 1 : tokens;
  const std::size_t tokenStride = tokenMajor ? channels : 1;
  for (std::size_t channel = 0; channel < channels; ++channel) {
    const float* values = features.data() + channel * channelStride;
    float* out = frames.data() + channel * count;
    *out++ = values[0];
    // The frames after the first carry the tokens' frames one later; the last frame drops off.
    std::size_t left = count - 1;
    for (std::size_t token = 0; token < tokens && left > 0; ++token) {
      const auto repeat =
          std::min(static_cast<std::size_t>(std::max<std::int64_t>(durations[token], 0)), left);
      out = std::fill_n(out, repeat, values[token * tokenStride]);
      left -= repeat;
    }
  }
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
