#include "engine/tts/pockettts/pocket_tts_error.h"

#include <charconv>

namespace corvane {

PocketTTSError PocketTTSError::downloadFailed(const std::string& message) {
  return {PocketTTSErrorKind::downloadFailed, "Download failed: " + message};
}

PocketTTSError PocketTTSError::corruptedModel(const std::string& message) {
  return {PocketTTSErrorKind::corruptedModel, "Model " + message + " is corrupted"};
}

PocketTTSError PocketTTSError::modelNotFound(const std::string& message) {
  return {PocketTTSErrorKind::modelNotFound, "Model " + message + " not found"};
}

PocketTTSError PocketTTSError::processingFailed(const std::string& message) {
  return {PocketTTSErrorKind::processingFailed, "Processing failed: " + message};
}

}  // namespace corvane
