#include "engine/diarization/lseend/lseend_error.h"

namespace corvane {

LSEENDError::LSEENDError(LSEENDErrorKind kind, const std::string& message)
    : KindedError(kind, message) {}

LSEENDError LSEENDError::initializationFailed(const std::string& message) {
  return {LSEENDErrorKind::initializationFailed, message};
}

LSEENDError LSEENDError::inferenceFailed(const std::string& message) {
  return {LSEENDErrorKind::inferenceFailed, message};
}

LSEENDError LSEENDError::invalidInputSize(const std::string& message) {
  return {LSEENDErrorKind::invalidInputSize, message};
}

LSEENDError LSEENDError::notInitialized() {
  return {LSEENDErrorKind::notInitialized, "The LS-EEND diarizer has no model loaded"};
}

}  // namespace corvane
