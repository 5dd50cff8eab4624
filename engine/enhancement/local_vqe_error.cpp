#include "engine/enhancement/local_vqe_error.h"

namespace corvane {

LocalVqeError LocalVqeError::modelLoadingFailed(const std::string& message) {
  return LocalVqeError(LocalVqeErrorKind::modelLoadingFailed,
                       "Failed to load LocalVQE model: " + message);
}

LocalVqeError LocalVqeError::lengthMismatch(std::int64_t mic, std::int64_t reference) {
  return LocalVqeError(LocalVqeErrorKind::lengthMismatch,
                       "LocalVQE mic (" + std::to_string(mic) + ") and reference (" +
                           std::to_string(reference) + ") sample counts differ");
}

LocalVqeError LocalVqeError::modelProcessingFailed(const std::string& message) {
  return LocalVqeError(LocalVqeErrorKind::modelProcessingFailed,
                       "LocalVQE processing failed: " + message);
}

LocalVqeError LocalVqeError::notInitialized() {
  return LocalVqeError(LocalVqeErrorKind::notInitialized, "LocalVQE not initialized");
}

}  // namespace corvane
