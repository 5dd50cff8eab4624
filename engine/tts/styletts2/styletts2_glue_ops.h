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

struct Alignment {
  std::vector<float> matrix;  // T rows of `frames` columns: ones over each token's frames
  std::int64_t frames = 0;
};
Alignment alignment(std::span<const std::int64_t> durations);

// Row-major a (rows x inner) times b (inner x cols).
std::vector<float> matmul(std::span<const float> a, std::size_t rows, std::size_t inner,
                          std::span<const float> b, std::size_t cols);
std::vector<float> transpose(std::span<const float> values, std::size_t rows, std::size_t cols);
// Every row moves one frame later; frame 0 keeps its value and the last is dropped.
std::vector<float> shiftRight(std::span<const float> values, std::size_t rows, std::size_t cols);

struct BlendedStyle {
  std::vector<float> acoustic;
  std::vector<float> prosodic;
};
// Acoustic half: alpha of the prediction; prosodic half: beta of it; the rest from the
// reference.
BlendedStyle blendStyle(std::span<const float> predicted, std::span<const float> reference,
                        float alpha, float beta);

}  // namespace corvane::StyleTTS2GlueOps
