#include "engine/tts/paradee/paradee_error.h"

#include "platform/text/number_text.h"

namespace corvane {

ParadeeError ParadeeError::downloadFailed(const std::string& message) {
  return {ParadeeErrorKind::downloadFailed, "Paradee model download failed: " + message};
}

ParadeeError ParadeeError::modelFileNotFound(const std::string& message) {
  return {ParadeeErrorKind::modelFileNotFound, "Paradee model file not found: " + message};
}

ParadeeError ParadeeError::corruptedModel(const std::string& fileName,
                                          const std::string& underlying) {
  return {ParadeeErrorKind::corruptedModel,
          "Paradee model " + fileName + " failed to load: " + underlying};
}

ParadeeError ParadeeError::unsupportedComputeUnits(const std::string& name) {
  return {ParadeeErrorKind::unsupportedComputeUnits,
          "Paradee does not support compute units " + name +
              ": the LSTMs abort on the GPU. Use .cpuOnly or .cpuAndNeuralEngine."};
}

ParadeeError ParadeeError::inputProcessingFailed(const std::string& message) {
  return {ParadeeErrorKind::inputProcessingFailed, "Paradee input processing failed: " + message};
}

ParadeeError ParadeeError::durationOverflow(std::int64_t frames, std::int64_t maxFrames) {
  return {ParadeeErrorKind::durationOverflow,
          "Predicted duration " + platform::text::integerText(frames) +
              " frames exceeds the model limit (" + platform::text::integerText(maxFrames) +
              "); shorten the input.",
          frames, maxFrames};
}

ParadeeError ParadeeError::predictionFailed(const std::string& message) {
  return {ParadeeErrorKind::predictionFailed, "Paradee CoreML prediction failed: " + message};
}

ParadeeError ParadeeError::notInitialized() {
  return {ParadeeErrorKind::notInitialized,
          "Paradee backend is not initialized; call initialize() first."};
}

}  // namespace corvane
