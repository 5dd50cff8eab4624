#include "engine/asr/parakeet/asr_models_error.h"

#include <utility>

namespace corvane {

AsrModelsError::AsrModelsError(AsrModelsErrorKind kind, const std::string& description,
                               std::string detail, std::filesystem::path location)
    : KindedError(kind, description), detail_(std::move(detail)), location_(std::move(location)) {}

AsrModelsError AsrModelsError::modelNotFound(const std::string& name,
                                             const std::filesystem::path& location) {
  return {AsrModelsErrorKind::modelNotFound,
          "ASR model '" + name + "' not found at: " + location.string(), name, location};
}

AsrModelsError AsrModelsError::downloadFailed(const std::string& message) {
  return {
      AsrModelsErrorKind::downloadFailed, "Failed to download ASR models: " + message, message, {}};
}

AsrModelsError AsrModelsError::loadingFailed(const std::string& message) {
  return {AsrModelsErrorKind::loadingFailed, "Failed to load ASR models: " + message, message, {}};
}

AsrModelsError AsrModelsError::modelCompilationFailed(const std::string& message) {
  return {
      AsrModelsErrorKind::modelCompilationFailed,
      "Failed to compile ASR models: " + message + ". Try deleting the models and re-downloading.",
      message,
      {}};
}

}  // namespace corvane
