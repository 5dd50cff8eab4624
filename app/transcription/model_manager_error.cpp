#include "app/transcription/model_manager_error.h"

#include <utility>

namespace sayl {

ModelManagerError::ModelManagerError(ModelManagerErrorKind kind, const std::string& description,
                                     std::string message)
    : KindedError(kind, description), message_(std::move(message)) {}

ModelManagerError ModelManagerError::downloadFailed(const std::string& message) {
  return {ModelManagerErrorKind::downloadFailed, "Download failed: " + message, message};
}

ModelManagerError ModelManagerError::modelNotFound() {
  return {ModelManagerErrorKind::modelNotFound, "Model not found in catalogue", {}};
}

}  // namespace sayl
