#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform::ml {
class MLFeatureProvider;
class MLModel;
}  // namespace platform::ml

// One phoneme chunk to audio: the text model predicts per-token durations and two feature
// columns, each column is repeated for its token's frames, and the acoustic model renders those
// features with seeded Gaussian noise as 24 kHz mono samples. Keeps no state.
namespace corvane::ParadeeSynthesizer {

// `tokenIds` come from the vocabulary (framed by 0 at both ends); chunk i of a text uses the
// text's seed + i. Returns frames × 600 samples as the acoustic model gave them. Throws
// ParadeeError: inputProcessingFailed for a count outside 3...512 or a speed not above 0,
// predictionFailed for a failed prediction or an unusable output, durationOverflow for more than
// 4000 frames; and the platform's error when an array cannot be made.
std::vector<float> synthesizeChunk(std::span<const std::int32_t> tokenIds, std::uint64_t noiseSeed,
                                   const platform::ml::MLModel& textModel,
                                   const platform::ml::MLModel& acousticModel, float speed);

// The named output as a dense row-major matrix of `rows` × `columns`, read through its strides:
// any rank whose last dimension is `columns` and whose element count is rows × columns serves
// ([1, 224, n] and [224, n] read alike). Throws ParadeeError::predictionFailed for a missing
// output, one that is not float32, or one of another size.
std::vector<float> readMatrix(const platform::ml::MLFeatureProvider& result,
                              const std::string& name, std::int64_t rows, std::int64_t columns);

// Whole frames per token: each duration over the speed, rounded half to even, at least 1.
// Throws ParadeeError::predictionFailed for a duration that is not finite, and durationOverflow
// when the total passes 4000 frames (a total past the 64-bit range counts as the largest 64-bit
// number).
std::vector<std::int64_t> framesFromDurations(std::span<const float> durations, float speed);

// Row by row, each column k of the `rows` × durations.size() matrix written durations[k] times:
// `destination` holds rows × the sum of the durations.
void expandColumns(std::span<const float> matrix, std::int64_t rows,
                   std::span<const std::int64_t> durations, std::span<float> destination);

// The speed as the error messages show it: the shortest text that reads back as the same float.
std::string speedText(float speed);

}  // namespace corvane::ParadeeSynthesizer
