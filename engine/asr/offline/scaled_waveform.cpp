#include "engine/asr/offline/scaled_waveform.h"

#include <cstddef>
#include <cstdint>

#include "platform/ml/ml_multi_array.h"

namespace corvane {

std::shared_ptr<platform::ml::MLMultiArray> scaledWaveform(std::span<const float> samples,
                                                           float scale) {
  using platform::ml::MLMultiArray;
  const auto waveform = MLMultiArray::create({1, static_cast<std::int64_t>(samples.size())},
                                             platform::ml::MLMultiArrayDataType::float32);
  float* out = waveform->data<float>();
  for (std::size_t i = 0; i < samples.size(); ++i) out[i] = samples[i] * scale;
  return waveform;
}

}  // namespace corvane
