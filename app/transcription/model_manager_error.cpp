#include "app/transcription/model_manager_error.h"

#include <utility>

#include "platform/text/number_text.h"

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

ModelManagerError ModelManagerError::downloadStalled(const std::string& hub, double seconds) {
  const std::string message = "The download from " + hub + " stalled: no data arrived for " +
                              platform::text::integerText(static_cast<long long>(seconds)) +
                              " seconds";
  return {ModelManagerErrorKind::downloadStalled, message, message};
}

}  // namespace sayl
