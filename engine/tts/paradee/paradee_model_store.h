#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/foundation/app_logger.h"
#include "engine/models/stream_download.h"
#include "engine/tts/paradee/paradee_variant.h"
#include "platform/ml/ml_compute_units.h"

namespace platform::ml {
class MLModel;
}

namespace corvane {

class KokoroAneVocab;

// The models' recurrent layers abort on the GPU: only the CPU, alone or with the Neural Engine.
bool paradeeAcceptsComputeUnits(platform::ml::MLComputeUnits units);

// Finds, downloads and loads one variant's text model, acoustic model and phoneme vocabulary.
// One call at a time; the accessors may be called from any thread.
class ParadeeModelStore {
 public:
  struct Models {
    std::shared_ptr<platform::ml::MLModel> text;
    std::shared_ptr<platform::ml::MLModel> acoustic;
  };

  // `directory` replaces the synthesis cache's "Models" folder as the base of the repository
  // folder. `transfer` carries the stop token and the clock of the download.
  ParadeeModelStore(ParadeeVariant variant, std::optional<std::filesystem::path> directory,
                    platform::ml::MLComputeUnits computeUnits, TransferContext transfer = {});
  ~ParadeeModelStore();

  // Refuses GPU compute units before touching the disk, then finds or downloads the repository
  // and loads what is not loaded. Throws ParadeeError, and the file system's error when the
  // default models folder cannot be made.
  void loadIfNeeded();
  // Throw ParadeeError::notInitialized unless loaded.
  Models models() const;
  std::shared_ptr<const KokoroAneVocab> vocabulary() const;
  // Both models are loaded; never waits for a load under way.
  bool hasModels() const { return hasModels_.load(); }
  void unload();

 private:
  void loadLocked();
  // The repository folder once every required file is complete in it, downloading otherwise.
  std::filesystem::path ensureRepository();
  std::shared_ptr<platform::ml::MLModel> loadModel(const std::filesystem::path& folder,
                                                   const std::string& name) const;
  void publishModelState();

  AppLogger logger_{"ParadeeModelStore"};
  const ParadeeVariant variant_;
  const std::optional<std::filesystem::path> directory_;
  const platform::ml::MLComputeUnits computeUnits_;
  const TransferContext transfer_;

  mutable std::mutex mutex_;
  std::shared_ptr<platform::ml::MLModel> textModel_;
  std::shared_ptr<platform::ml::MLModel> acousticModel_;
  std::shared_ptr<const KokoroAneVocab> vocab_;
  std::atomic<bool> hasModels_ = false;
};

}  // namespace corvane
