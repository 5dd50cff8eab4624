#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace platform::ml {
class MLMultiArray;
}  // namespace platform::ml

namespace corvane {

class AudioMelSpectrogram;

// The log-mel front end of the Nemotron encoders: each chunk on its own, centre padded, with
// pre-emphasis starting from silence, as bands by frames. It keeps no audio between calls; the
// recognizers carry the encoder's left context themselves.
//
// The spectrogram's work buffers are overwritten by every call, so an extractor serves one caller
// at a time; a recognizer that extracts on two threads holds two extractors.
class NemotronMelExtractor {
 public:
  static constexpr std::int64_t hopLength = 160;

  // 512-point transform, 400-sample symmetric Hann window, pre-emphasis 0.97, additive floor
  // 2^-24, all at 16 kHz.
  explicit NemotronMelExtractor(std::int64_t nMels = 128);
  ~NemotronMelExtractor();
  NemotronMelExtractor(NemotronMelExtractor&&) noexcept;
  NemotronMelExtractor& operator=(NemotronMelExtractor&&) noexcept;

  std::int64_t nMels() const { return nMels_; }

  // A float32 array [1, nMels, T], T = floor((n + 112) / 160) + 1 frames for n > 0 samples; no
  // samples give one frame of zeros. Throws only when the array cannot be made.
  std::shared_ptr<platform::ml::MLMultiArray> extract(std::span<const float> samples);

 private:
  std::unique_ptr<AudioMelSpectrogram> mel_;
  std::int64_t nMels_;
};

}  // namespace corvane
