#pragma once

#include <cstdint>
#include <memory>

#include "engine/asr/nemotron/decoder/multilingual_decode_context.h"

namespace platform::ml {
class MLMultiArray;
}  // namespace platform::ml

namespace corvane {

// Decodes a chunk by windows of K frames: one decoder step and one batched joint call score the
// whole window against the last token, which is exact while the frames are blank. At the first
// frame that chooses a token the token is taken and the rest of that frame is drained on the
// exact step models; the next window starts at the frame after it. Needs the bare decoder and
// the batched joint; refuses with ASRError(processingFailed) a projection not 640 wide or
// batched logits that are not rank 4 with at least K rows.
void speculativeDecode(MultilingualDecodeContext& context,
                       const platform::ml::MLMultiArray& encoded,
                       const platform::ml::MLMultiArray& encoderProj, std::int64_t frameCount,
                       MultilingualChunkProgress& progress);

// The token of row `row` of batched logits [1, K, 1, V]: the first largest value (NaN never wins,
// float16 read exactly), then the vocabulary bias's say.
std::int64_t chooseBatchedRowToken(MultilingualDecodeContext& context,
                                   const platform::ml::MLMultiArray& logits, std::int64_t row);

}  // namespace corvane
