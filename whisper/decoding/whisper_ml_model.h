#pragma once

#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/ml/ml_compute_units.h"
#include "whisper/core/model_state.h"

namespace platform::ml {
class MLModel;
}

namespace larkspur {

// A wrapper around one of the engine's models (log-mel, encoder, decoder, prefill). A call takes
// the model once and holds it, so an unload during a prediction does not disturb that call.
class WhisperMLModel {
 public:
  virtual ~WhisperMLModel() = default;

  std::shared_ptr<platform::ml::MLModel> model() const;
  void setModel(std::shared_ptr<platform::ml::MLModel> model);

  // A prewarm load only lets the runtime prepare the model and keeps nothing. A load error
  // reaches the caller and leaves the model as it was.
  void loadModel(const std::filesystem::path& url, platform::ml::MLComputeUnits computeUnits,
                 bool prewarmMode);
  virtual void unloadModel();

  ferrowind::ModelState modelState() const;

 private:
  mutable std::mutex modelMutex_;
  std::shared_ptr<platform::ml::MLModel> model_;
};

}  // namespace larkspur
