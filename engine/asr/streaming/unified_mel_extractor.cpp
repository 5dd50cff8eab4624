#include "engine/asr/streaming/unified_mel_extractor.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/ml/ml_multi_array.h"

namespace corvane {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

UnifiedMelExtractor::UnifiedMelExtractor(int nMels, int windowSamples)
    : mel_(16000, nMels, 512, hopLength, 400, 1, 0.97f, 5.9604645e-8f,
           AudioMelSpectrogram::LogFloorMode::additive, false),
      nMels_(nMels),
      windowSamples_(windowSamples),
      totalFrames_(windowSamples / hopLength + 1) {}

UnifiedMelExtractor::Features UnifiedMelExtractor::extract(std::span<const float> window,
                                                           int validSamples) {
  if (std::cmp_not_equal(window.size(), windowSamples_)) {
    throw std::invalid_argument("A Unified window must hold exactly its window of samples");
  }
  AudioMelSpectrogram::FlatResult flat =
      mel_.computeFlat(window, 0, AudioMelSpectrogram::PaddingMode::center, totalFrames_);
  std::vector<float>& values = flat.features;
  const int frames = std::min(totalFrames_, flat.frameCount);
  const int valid = std::clamp(validSamples / hopLength, 0, frames);

  // Per-band normalisation over the valid frames, in place on the frame-major values.
  for (int band = 0; band < nMels_ && valid > 0; ++band) {
    double sum = 0;
    for (int t = 0; t < valid; ++t) sum += values[static_cast<std::size_t>(t) * nMels_ + band];
    const double mean = sum / valid;
    double squares = 0;
    for (int t = 0; t < valid; ++t) {
      const double difference = values[static_cast<std::size_t>(t) * nMels_ + band] - mean;
      squares += difference * difference;
    }
    const double deviation = std::sqrt(squares / (valid > 1 ? valid - 1 : 1)) + 0.00001;
    for (int t = 0; t < valid; ++t) {
      float& value = values[static_cast<std::size_t>(t) * nMels_ + band];
      value = static_cast<float>((value - mean) / deviation);
    }
  }

  Features features;
  features.mel = MLMultiArray::create({1, nMels_, totalFrames_}, MLMultiArrayDataType::float32, 0);
  const auto& strides = features.mel->strides();
  float* out = features.mel->data<float>();
  for (int t = 0; t < valid; ++t) {
    const float* frame = values.data() + static_cast<std::size_t>(t) * nMels_;
    for (int band = 0; band < nMels_; ++band) out[band * strides[1] + t * strides[2]] = frame[band];
  }
  features.melLength = MLMultiArray::create({1}, MLMultiArrayDataType::int32, valid);
  return features;
}

}  // namespace corvane
