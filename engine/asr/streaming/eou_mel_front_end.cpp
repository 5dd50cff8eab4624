#include "engine/asr/streaming/eou_mel_front_end.h"

namespace corvane {

EouMelFrontEnd::EouMelFrontEnd()
    : mel_(16000, bands, 512, 160, 400, 1, 0.97f, 5.9604645e-8f,
           AudioMelSpectrogram::LogFloorMode::additive, false) {}

EouMelFrontEnd::Features EouMelFrontEnd::compute(std::span<const float> samples,
                                                 float previousSample) {
  auto flat = mel_.computeFlatTransposed(samples, previousSample);
  return {std::move(flat.features), flat.frameCount, flat.paddedFrameCount};
}

}  // namespace corvane
