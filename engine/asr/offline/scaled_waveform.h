#pragma once

#include <memory>
#include <span>

namespace platform::ml {
class MLMultiArray;
}

namespace corvane {

// `samples` times `scale` as the [1, N] float32 "waveform" a recognizer's preprocessor takes;
// the preprocessors exported from 16-bit front ends expect samples on the 16-bit scale.
std::shared_ptr<platform::ml::MLMultiArray> scaledWaveform(std::span<const float> samples,
                                                           float scale);

}  // namespace corvane
