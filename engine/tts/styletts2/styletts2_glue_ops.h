#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace platform::ml {
class MLMultiArray;
}

namespace corvane::StyleTTS2GlueOps {

// One whole frame count per token: the sum over the classes of the sigmoid of its logits,
// rounded half away from zero, at least 1. Throws StyleTTS2Error invalidTensorShape for logits
// that are not [1, T, K], and inferenceFailed at "duration_logits" for a logit that is not a
// number, which no frame count can come from.
std::vector<std::int64_t> durations(const platform::ml::MLMultiArray& logits);

// The number of frames the durations sum to.
std::int64_t frameCount(std::span<const std::int64_t> durations);
// The frames of token features: what the product with the alignment (ones over each token's
// frames) shifted one frame later gives, without forming either. Frame f carries the features of
// the token that owns frame f - 1, frame 0 those of the first token. `features` holds `channels`
// values per token, token after token (`tokenMajor`) or channel after channel; `frames` receives
// channels x frameCount(durations) values, channel after channel. Throws std::invalid_argument
// for sizes that do not match.
void alignFrames(std::span<const float> features, std::size_t channels,
                 std::span<const std::int64_t> durations, bool tokenMajor, std::span<float> frames);

struct BlendedStyle {
  std::vector<float> acoustic;
  std::vector<float> prosodic;
};
// Acoustic half: alpha of the prediction; prosodic half: beta of it; the rest from the
// reference.
BlendedStyle blendStyle(std::span<const float> predicted, std::span<const float> reference,
                        float alpha, float beta);

}  // namespace corvane::StyleTTS2GlueOps
