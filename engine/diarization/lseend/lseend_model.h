#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "engine/diarization/lseend/lseend_metadata.h"
#include "engine/models/download_progress.h"
#include "engine/models/model_names.h"
#include "platform/ml/ml_compute_units.h"

namespace platform::ml {
class MLModel;
}

namespace corvane {

class LSEENDInput;

// One loaded LS-EEND model, run once per chunk of mel frames; its geometry is read back from the
// "config" text of its creator-defined metadata. Predictions are serialised by the model's lock.
class LSEENDModel {
 public:
  // Loads a compiled model folder. LSEENDError initializationFailed when the metadata has no
  // "config" text or a geometry no model can have; the decoder's JsonError for text that does
  // not decode; the model layer's errors as they are.
  LSEENDModel(const std::filesystem::path& url, platform::ml::MLComputeUnits computeUnits);
  ~LSEENDModel();
  LSEENDModel(const LSEENDModel&) = delete;
  LSEENDModel& operator=(const LSEENDModel&) = delete;

  const LSEENDMetadata& metadata() const { return metadata_; }

  // Runs one chunk; the state advances in place. The probabilities of the frames from the
  // input's warm-up on, maxSpeakers per frame, are appended to `probabilities`. LSEENDError
  // inferenceFailed for a probability layout that cannot be read; prediction errors as they are.
  void predict(const LSEENDInput& input, std::vector<float>& probabilities);
  std::vector<float> predict(const LSEENDInput& input);

  // The variant's model at the step size, from `cacheDirectory` (default: the engine's models
  // folder) or fetched from the hub first. A folder counts as present only when it holds every
  // file loading reads, so an interrupted download is fetched again. Stopping throws
  // platform::CancellationError; download errors are thrown as they are.
  static std::unique_ptr<LSEENDModel> loadFromHuggingFace(
      ModelNames::LSEEND::Variant variant, ModelNames::LSEEND::StepSize stepSize,
      const std::optional<std::filesystem::path>& cacheDirectory,
      platform::ml::MLComputeUnits computeUnits, const ProgressHandler& progressHandler = {},
      std::stop_token stop = {});

 private:
  std::shared_ptr<platform::ml::MLModel> model_;
  LSEENDMetadata metadata_;
  std::mutex lock_;
};

}  // namespace corvane
