#include "engine/asr/nemotron/nemotron_mel_extractor.h"

#include <stdexcept>

#include "engine/foundation/audio_mel_spectrogram.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane {

namespace {

std::unique_ptr<AudioMelSpectrogram> nemotronSpectrogram(std::int64_t nMels) {
  // The band count comes from a model's metadata.json; far beyond any model it is a broken file.
  if (nMels < 1 || nMels > 4096) throw std::invalid_argument("Mel band count out of range");
  return std::make_unique<AudioMelSpectrogram>(
      16000, static_cast<int>(nMels), 512, static_cast<int>(NemotronMelExtractor::hopLength), 400,
      1, 0.97f, 5.9604645e-8f, AudioMelSpectrogram::LogFloorMode::additive, false);
}

}  // namespace

NemotronMelExtractor::NemotronMelExtractor(std::int64_t nMels)
    : mel_(nemotronSpectrogram(nMels)), nMels_(nMels) {}

NemotronMelExtractor::~NemotronMelExtractor() = default;
NemotronMelExtractor::NemotronMelExtractor(NemotronMelExtractor&&) noexcept = default;
NemotronMelExtractor& NemotronMelExtractor::operator=(NemotronMelExtractor&&) noexcept = default;

std::shared_ptr<platform::ml::MLMultiArray> NemotronMelExtractor::extract(
    std::span<const float> samples) {
  const AudioMelSpectrogram::FlatResult flat =
      mel_->computeFlat(samples, 0.0f, AudioMelSpectrogram::PaddingMode::center);
  const std::int64_t frames = flat.paddedFrameCount;
  auto array = platform::ml::MLMultiArray::create({1, nMels_, frames},
                                                  platform::ml::MLMultiArrayDataType::float32);
  // A new array is packed, so band m of frame t sits at m × frames + t.
  float* out = array->data<float>();
  for (std::int64_t t = 0; t < frames; ++t) {
    const float* frame = flat.features.data() + t * nMels_;
    for (std::int64_t m = 0; m < nMels_; ++m) out[m * frames + t] = frame[m];
  }
  return array;
}

}  // namespace corvane
