#include "whisper/decoding/feature_extractor.h"

#include "platform/error/stop_check.h"
#include "platform/ml/ml_model.h"
#include "whisper/core/model_utilities.h"
#include "whisper/core/signposts.h"
#include "whisper/core/whisper_error.h"

namespace larkspur {

std::optional<std::int64_t> FeatureExtractor::melCount() const {
  return ferrowind::ModelUtilities::outputDimension(model(), "melspectrogram_features", 1);
}

std::optional<std::int64_t> FeatureExtractor::windowSamples() const {
  return ferrowind::ModelUtilities::inputDimension(model(), "audio", 0);
}

MultiArray FeatureExtractor::logMelSpectrogram(const MultiArray& audio, std::stop_token stop) {
  using ferrowind::WhisperError;
  using ferrowind::WhisperErrorKind;
  if (!audio) {
    throw WhisperError(WhisperErrorKind::audioProcessingFailed,
                       "FeatureExtractor input must be MLMultiArray");
  }
  const auto heldModel = model();
  if (!heldModel) throw WhisperError(WhisperErrorKind::modelsUnavailable, "Models are unavailable");
  platform::throwIfStopped(stop);
  const ferrowind::ScopedSignpostInterval interval(ferrowind::featureExtractorSignposter(),
                                                   "ExtractAudioFeatures");
  const MelSpectrogramInput input(audio);
  return MelSpectrogramOutput(heldModel->prediction(input)).melspectrogramFeatures();
}

}  // namespace larkspur
