#include "engine/asr/streaming/unified_mel_extractor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

void UnifiedMelExtractor::computeFrames(std::span<const float> window, int first, int end,
                                        std::vector<float>& frames) {
  if (first >= end) return;
  // A frame hears 200 samples either side of its centre, and the pre-emphasis one more before:
  // from two frames in, a stretch of the window that starts with the sample before it gives the
  // frame exactly as the whole window does.
  const std::size_t from = static_cast<std::size_t>(std::max(0, first - 2)) * hopLength;
  const std::size_t to = std::min(
      window.size(), static_cast<std::size_t>(end - 1) * hopLength + static_cast<std::size_t>(200));
  const int skipped = static_cast<int>(from / hopLength);
  const AudioMelSpectrogram::FlatResult flat =
      mel_.computeFlat(window.subspan(from, to - from), from > 0 ? window[from - 1] : 0.0f,
                       AudioMelSpectrogram::PaddingMode::center, end - skipped);
  const auto mels = static_cast<std::size_t>(nMels_);
  std::copy(flat.features.begin() + static_cast<std::ptrdiff_t>((first - skipped) * mels),
            flat.features.begin() + static_cast<std::ptrdiff_t>((end - skipped) * mels),
            frames.begin() + static_cast<std::ptrdiff_t>(first * mels));
}

int UnifiedMelExtractor::reusableFrames(std::span<const float> window, int validSamples,
                                        std::int64_t streamStart) const {
  if (!last_) return 0;
  const std::int64_t shift = streamStart - last_->streamStart;
  if (shift < 0 || shift % hopLength != 0 ||
      shift >= static_cast<std::int64_t>(last_->samples.size())) {
    return 0;
  }
  const std::size_t overlap = std::min(static_cast<std::size_t>(std::max(validSamples, 0)),
                                       last_->samples.size() - static_cast<std::size_t>(shift));
  // Bit for bit: samples that merely compare equal (0 and -0) would not give the same frames.
  if (overlap < 200 ||
      std::memcmp(window.data(), last_->samples.data() + shift, overlap * sizeof(float)) != 0) {
    return 0;
  }
  // Frames whose 400 samples lie inside the shared, valid audio of both windows.
  const auto shiftFrames = static_cast<int>(shift / hopLength);
  const int frames =
      std::min(static_cast<int>((overlap - 200) / hopLength) + 1, totalFrames_ - shiftFrames);
  return frames > 2 ? frames : 0;
}

UnifiedMelExtractor::Features UnifiedMelExtractor::extract(
    std::span<const float> window, int validSamples, std::optional<std::int64_t> streamStart) {
  if (std::cmp_not_equal(window.size(), windowSamples_)) {
    throw std::invalid_argument("A Unified window must hold exactly its window of samples");
  }
  const auto mels = static_cast<std::size_t>(nMels_);
  std::vector<float>& values = frames_;
  // Every row is written below: computed, or taken over.
  values.resize(static_cast<std::size_t>(totalFrames_) * mels);
  const int reused = streamStart ? reusableFrames(window, validSamples, *streamStart) : 0;
  if (reused > 0) {
    const auto shiftFrames =
        static_cast<std::size_t>((*streamStart - last_->streamStart) / hopLength);
    computeFrames(window, 0, 2, values);
    std::copy(last_->frames.begin() + static_cast<std::ptrdiff_t>((shiftFrames + 2) * mels),
              last_->frames.begin() + static_cast<std::ptrdiff_t>(
                                          (shiftFrames + static_cast<std::size_t>(reused)) * mels),
              values.begin() + static_cast<std::ptrdiff_t>(2 * mels));
    computeFrames(window, reused, totalFrames_, values);
  } else {
    computeFrames(window, 0, totalFrames_, values);
  }
  const int valid = std::clamp(validSamples / hopLength, 0, totalFrames_);

  // Per-band normalisation over the valid frames, each band's sums taken in frame order.
  std::vector<double> means(mels, 0.0);
  std::vector<double> deviations(mels, 0.0);
  if (valid > 0) {
    for (int t = 0; t < valid; ++t) {
      const float* frame = values.data() + static_cast<std::size_t>(t) * mels;
      for (std::size_t band = 0; band < mels; ++band) means[band] += frame[band];
    }
    for (double& mean : means) mean /= valid;
    for (int t = 0; t < valid; ++t) {
      const float* frame = values.data() + static_cast<std::size_t>(t) * mels;
      for (std::size_t band = 0; band < mels; ++band) {
        const double difference = frame[band] - means[band];
        deviations[band] += difference * difference;
      }
    }
    for (double& deviation : deviations) {
      deviation = std::sqrt(deviation / (valid > 1 ? valid - 1 : 1)) + 0.00001;
    }
  }

  Features features;
  features.mel = MLMultiArray::create({1, nMels_, totalFrames_}, MLMultiArrayDataType::float32, 0);
  const auto& strides = features.mel->strides();
  float* out = features.mel->data<float>();
  for (int t = 0; t < valid; ++t) {
    const float* frame = values.data() + static_cast<std::size_t>(t) * mels;
    for (std::size_t band = 0; band < mels; ++band) {
      out[static_cast<std::int64_t>(band) * strides[1] + t * strides[2]] =
          static_cast<float>((frame[band] - means[band]) / deviations[band]);
    }
  }
  features.melLength = MLMultiArray::create({1}, MLMultiArrayDataType::int32, valid);
  if (streamStart) {
    if (!last_) last_.emplace();
    last_->streamStart = *streamStart;
    last_->samples.assign(window.begin(),
                          window.begin() + std::clamp(validSamples, 0, windowSamples_));
    std::swap(last_->frames, frames_);
  }
  return features;
}

}  // namespace corvane
