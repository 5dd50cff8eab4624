#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/foundation/app_logger.h"
#include "engine/models/download_progress.h"
#include "engine/models/stream_download.h"
#include "engine/tts/inflect/inflect_variant.h"
#include "platform/ml/ml_compute_units.h"

namespace platform::ml {
class MLModel;
}

namespace corvane {

// The Inflect models of one variant: the encoder, loaded by loadIfNeeded(), and the eight
// synthesizer models, each loaded the first time a chunk needs its frame length and then kept.
// Every operation runs under the store's lock.
class InflectModelStore {
 public:
  struct Bucket {
    std::shared_ptr<platform::ml::MLModel> model;
    int frames = 0;
  };

  InflectModelStore(InflectVariant variant, std::optional<std::filesystem::path> directory,
                    platform::ml::MLComputeUnits computeUnits);

  // Finds or downloads the repository, then loads the encoder. Throws InflectError
  // downloadFailed, modelFileNotFound or corruptedModel, a cancellation, or the file system's
  // error for the cache folder.
  void loadIfNeeded(const ProgressHandler& progressHandler = {},
                    const TransferContext& context = {});

  // The encoder, or nothing before loadIfNeeded() and after unload().
  std::shared_ptr<platform::ml::MLModel> encoderModel() const;
  // Throws InflectError notInitialized when absent.
  std::shared_ptr<platform::ml::MLModel> encoder() const;

  // The smallest bucket that holds `frames`. Throws InflectError durationOverflow above the
  // largest (before touching the file system), notInitialized before loadIfNeeded(), and the
  // load errors of the bucket's model.
  Bucket synthesizer(std::int64_t frames);

  // Releases every model; the repository folder stays known.
  void unload();

 private:
  std::shared_ptr<platform::ml::MLModel> loadModel(const std::filesystem::path& folder,
                                                   const std::string& name) const;

  AppLogger logger_{"InflectModelStore"};
  const InflectVariant variant_;
  const std::optional<std::filesystem::path> directory_;
  const platform::ml::MLComputeUnits computeUnits_;

  mutable std::mutex mutex_;
  std::shared_ptr<platform::ml::MLModel> encoderModel_;
  std::map<int, std::shared_ptr<platform::ml::MLModel>> bucketModels_;
  std::optional<std::filesystem::path> repoDirectory_;
};

}  // namespace corvane
