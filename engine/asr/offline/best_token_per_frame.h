#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace platform::ml {
class MLMultiArray;
}

namespace corvane {

// The index of the largest of the V values of each of the first `frames` rows of [1, rows, V]
// logits, the first of equal maxima winning. Float32 and float16 are read as declared; other
// types, another rank, or fewer rows than asked are refused with ASRError(processingFailed)
// "<recognizer> <what>" naming what is wrong, never read past the array.
std::vector<int> bestTokenPerFrame(const platform::ml::MLMultiArray& logits, std::int64_t frames,
                                   std::string_view recognizer);

}  // namespace corvane
