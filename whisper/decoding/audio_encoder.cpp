#include "whisper/decoding/audio_encoder.h"

#include "platform/error/stop_check.h"
#include "platform/ml/ml_model.h"
#include "whisper/core/model_utilities.h"
#include "whisper/core/signposts.h"
#include "whisper/core/whisper_error.h"

namespace larkspur {

std::optional<std::int64_t> AudioEncoder::embedSize() const {
  return ferrowind::ModelUtilities::outputDimension(model(), "encoder_output_embeds", 1);
}

std::optional<std::int64_t> AudioEncoder::sequenceLength() const {
  return ferrowind::ModelUtilities::outputDimension(model(), "encoder_output_embeds", 3);
}

MultiArray AudioEncoder::encodeFeatures(const MultiArray& features, std::stop_token stop) {
  using ferrowind::WhisperError;
  using ferrowind::WhisperErrorKind;
  if (!features) {
    throw WhisperError(WhisperErrorKind::audioProcessingFailed,
                       "AudioEncoder input must be MLMultiArray");
  }
  const auto heldModel = model();
  if (!heldModel) throw WhisperError(WhisperErrorKind::modelsUnavailable, "Models are unavailable");
  platform::throwIfStopped(stop);
  const ferrowind::ScopedSignpostInterval interval(ferrowind::audioEncodingSignposter(),
                                                   "EncodeAudio");
  const AudioEncoderInput input(features);
  return AudioEncoderOutput(heldModel->prediction(input)).encoder_output_embeds();
}

}  // namespace larkspur
