#include "whisper/decoding/whisper_ml_model.h"

#include <utility>

#include "platform/ml/ml_model.h"
#include "whisper/core/logging.h"

namespace larkspur {

std::shared_ptr<platform::ml::MLModel> WhisperMLModel::model() const {
  const std::lock_guard lock(modelMutex_);
  return model_;
}

void WhisperMLModel::setModel(std::shared_ptr<platform::ml::MLModel> model) {
  const std::lock_guard lock(modelMutex_);
  model_ = std::move(model);
}

void WhisperMLModel::loadModel(const std::filesystem::path& url,
                               platform::ml::MLComputeUnits computeUnits, bool prewarmMode) {
  platform::ml::MLModelConfiguration configuration;
  configuration.computeUnits = computeUnits;
  // This machine runs every model on the CPU; the units asked for are still worth a line when a
  // model set behaves differently from one machine to the next.
  ferrowind::Logging::debug("Loading model", url.string(), "with compute units",
                            platform::ml::computeUnitsDescription(computeUnits));
  auto loaded = platform::ml::MLModel::loadAsync(url, configuration).get();
  setModel(prewarmMode ? nullptr : std::move(loaded));
}

void WhisperMLModel::unloadModel() { setModel(nullptr); }

ferrowind::ModelState WhisperMLModel::modelState() const {
  return model() ? ferrowind::ModelState::loaded : ferrowind::ModelState::unloaded;
}

}  // namespace larkspur
