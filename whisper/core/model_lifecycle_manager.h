#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error/error.h"
#include "whisper/core/model_downloader.h"
#include "whisper/core/model_state.h"

namespace ferrowind {

enum class FerrowindCoreErrorKind { invalidConfiguration };

class FerrowindCoreError : public platform::KindedError<FerrowindCoreErrorKind> {
 public:
  static FerrowindCoreError invalidConfiguration(const std::string& message) {
    return FerrowindCoreError(FerrowindCoreErrorKind::invalidConfiguration, message);
  }

 private:
  using KindedError::KindedError;
};

// "Unloading", "Unloaded", "Loading", "Loaded", "Specializing", "Specialized", "Downloading",
// "Downloaded".
std::string_view description(ModelState state);
bool isBusy(ModelState state);

// Does the work of a model manager: fetch, load (or only specialise) and drop one set of models.
class ModelLoader {
 public:
  using Progress = std::function<void(double fraction)>;

  virtual ~ModelLoader() = default;
  // A folder the models already lie in; when set, nothing is downloaded.
  virtual std::optional<std::filesystem::path> modelFolder() const = 0;
  virtual std::filesystem::path download(const ModelDownloader& downloader,
                                         const Progress& progress) = 0;
  virtual void load(const std::filesystem::path& folder, bool prewarm) = 0;
  virtual void unload() = 0;
};

// The life of one set of models: download, prewarm, load and unload through a loader, with every
// change of state reported. Callers keep the four operations from overlapping; loadIfNeeded may
// be called from any number of threads at once and runs one download-and-load for all of them.
class ModelManager {
 public:
  using StateCallback = std::function<void(ModelState previous, ModelState current)>;

  ModelManager(ModelLoader& loader, ModelDownloader downloader);
  virtual ~ModelManager() = default;

  ModelState modelState() const;
  // Reports the change when the value differs.
  void setModelState(ModelState state);
  void setModelStateCallback(StateCallback callback);
  std::optional<std::filesystem::path> modelPath() const;
  void setModelPath(std::optional<std::filesystem::path> path);
  std::optional<std::filesystem::path> modelFolderURL() const { return loader_.modelFolder(); }
  const ModelDownloader& downloader() const { return downloader_; }
  // The name that starts every log line, "ModelManager" unless a subclass gives its own.
  virtual std::string loggerName() const { return "ModelManager"; }

  void downloadModels(const ModelLoader::Progress& progress = nullptr);
  void prewarmModels();
  void loadModels();
  void unloadModels();
  void loadIfNeeded();

  bool isDownloadedOrLoaded() const;
  bool isLoaded() const { return modelState() == ModelState::loaded; }

 private:
  std::filesystem::path modelPathForLoading() const;
  std::string prefix() const { return "[" + loggerName() + "]"; }

  ModelLoader& loader_;
  ModelDownloader downloader_;
  mutable std::mutex stateMutex_;
  ModelState modelState_ = ModelState::unloaded;
  StateCallback modelStateCallback_;
  std::optional<std::filesystem::path> modelPath_;

  // One download-and-load in flight; late callers wait for it and share its outcome.
  std::mutex inflightMutex_;
  std::condition_variable inflightDone_;
  bool inflight_ = false;
  std::uint64_t runsFinished_ = 0;
  std::exception_ptr lastRunError_;
};

}  // namespace ferrowind
