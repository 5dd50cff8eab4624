#include "engine/tts/frontend/tts_error.h"

namespace corvane {

namespace {

std::string ttsErrorDescription(TTSErrorKind kind, const std::string& payload) {
  switch (kind) {
    case TTSErrorKind::downloadFailed:
      return "Download failed: " + payload;
    case TTSErrorKind::corruptedModel:
      return "Model " + payload + " is corrupted";
    case TTSErrorKind::modelNotFound:
      return "Model " + payload + " not found";
    case TTSErrorKind::processingFailed:
      break;
  }
  return "Processing failed: " + payload;
}

}  // namespace

TTSError::TTSError(TTSErrorKind kind, const std::string& payload)
    : KindedError(kind, ttsErrorDescription(kind, payload)), payload_(payload) {}

TTSError TTSError::downloadFailed(const std::string& message) {
  return {TTSErrorKind::downloadFailed, message};
}

TTSError TTSError::corruptedModel(const std::string& modelName) {
  return {TTSErrorKind::corruptedModel, modelName};
}

TTSError TTSError::modelNotFound(const std::string& modelName) {
  return {TTSErrorKind::modelNotFound, modelName};
}

TTSError TTSError::processingFailed(const std::string& message) {
  return {TTSErrorKind::processingFailed, message};
}

}  // namespace corvane
