#pragma once

#include <cstdint>

namespace platform::ml {
class MLMultiArray;
}

namespace larkspur {

// Copies the m positions of [1, E, 1, m] key and value slices into [1, E, 1, S] caches from
// position `insertAtIndex` on, through each array's own strides. Throws
// WhisperError(decodingFailed) when the slices do not fit the caches there.
void updateKVCache(platform::ml::MLMultiArray& keyTensor,
                   const platform::ml::MLMultiArray& keySlice,
                   platform::ml::MLMultiArray& valueTensor,
                   const platform::ml::MLMultiArray& valueSlice, std::int64_t insertAtIndex);

// Writes a [1, W] row of cross-attention weights into row insertAtIndex + 1 of an [S, W]
// matrix: the weights belong to the token the step predicts, one position after its input.
// Throws WhisperError(decodingFailed) when that row or the row's width does not fit.
void updateAlignmentWeights(platform::ml::MLMultiArray& alignmentTensor,
                            const platform::ml::MLMultiArray& alignmentSlice,
                            std::int64_t insertAtIndex);

}  // namespace larkspur
