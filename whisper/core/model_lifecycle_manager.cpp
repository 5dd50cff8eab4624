#include "whisper/core/model_lifecycle_manager.h"

#include "whisper/core/logging.h"

namespace ferrowind {

namespace fs = std::filesystem;

std::string_view description(ModelState state) {
  switch (state) {
    case ModelState::unloading:
      return "Unloading";
    case ModelState::unloaded:
      return "Unloaded";
    case ModelState::loading:
      return "Loading";
    case ModelState::loaded:
      return "Loaded";
    case ModelState::prewarming:
      return "Specializing";
    case ModelState::prewarmed:
      return "Specialized";
    case ModelState::downloading:
      return "Downloading";
    case ModelState::downloaded:
      return "Downloaded";
  }
  return "";
}

bool isBusy(ModelState state) {
  return state == ModelState::unloading || state == ModelState::loading ||
         state == ModelState::prewarming || state == ModelState::downloading;
}

namespace {

std::string errorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& exception) {
    return exception.what();
  } catch (...) {
    return "Unknown error";
  }
}

}  // namespace

ModelManager::ModelManager(ModelLoader& loader, ModelDownloader downloader)
    : loader_(loader), downloader_(std::move(downloader)) {}

ModelState ModelManager::modelState() const {
  const std::lock_guard lock(stateMutex_);
  return modelState_;
}

void ModelManager::setModelState(ModelState state) {
  StateCallback callback;
  ModelState previous;
  {
    const std::lock_guard lock(stateMutex_);
    previous = modelState_;
    modelState_ = state;
    callback = modelStateCallback_;
  }
  if (previous != state && callback) callback(previous, state);
}

void ModelManager::setModelStateCallback(StateCallback callback) {
  const std::lock_guard lock(stateMutex_);
  modelStateCallback_ = std::move(callback);
}

std::optional<fs::path> ModelManager::modelPath() const {
  const std::lock_guard lock(stateMutex_);
  return modelPath_;
}

void ModelManager::setModelPath(std::optional<fs::path> path) {
  const std::lock_guard lock(stateMutex_);
  modelPath_ = std::move(path);
}

bool ModelManager::isDownloadedOrLoaded() const {
  const ModelState state = modelState();
  return state == ModelState::downloaded || state == ModelState::loading ||
         state == ModelState::loaded;
}

void ModelManager::downloadModels(const ModelLoader::Progress& progress) {
  const ModelState state = modelState();
  if (state != ModelState::unloaded) {
    Logging::debug(prefix() + " Models already downloaded (state: " +
                   std::string(description(state)) + "), skipping download");
    return;
  }
  if (const auto folder = loader_.modelFolder()) {
    setModelPath(*folder);
    Logging::debug(prefix() + " modelFolder is set, skipping download");
    setModelState(ModelState::downloaded);
    return;
  }
  Logging::info(prefix() + " Starting download process...");
  setModelState(ModelState::downloading);
  try {
    const fs::path folder = loader_.download(downloader_, progress);
    setModelPath(folder);
    setModelState(ModelState::downloaded);
    Logging::info(prefix() + " Models downloaded to " + folder.string());
  } catch (...) {
    setModelState(ModelState::unloaded);
    Logging::error(prefix() + " Failed to download models: " + errorText(std::current_exception()));
    throw;
  }
}

fs::path ModelManager::modelPathForLoading() const {
  if (const auto path = modelPath()) return *path;
  if (const auto folder = loader_.modelFolder()) return *folder;
  throw FerrowindCoreError::invalidConfiguration(
      "No model path available. Call downloadModels() first, or provide modelFolder.");
}

void ModelManager::prewarmModels() {
  if (modelState() == ModelState::unloaded) downloadModels();
  const fs::path path = modelPathForLoading();
  const ModelState state = modelState();
  if (state == ModelState::prewarmed) {
    Logging::debug(prefix() + " Models already prewarmed, skipping");
    return;
  }
  if (state != ModelState::downloaded) {
    throw FerrowindCoreError::invalidConfiguration("Cannot prewarm in state: " +
                                                   std::string(description(state)));
  }
  setModelState(ModelState::prewarming);
  try {
    loader_.load(path, true);
  } catch (...) {
    setModelState(ModelState::unloaded);
    Logging::error(prefix() + " Failed to prewarm models: " + errorText(std::current_exception()));
    throw;
  }
  setModelState(ModelState::prewarmed);
  Logging::info(prefix() + " Models prewarmed successfully");
}

void ModelManager::loadModels() {
  if (modelState() == ModelState::unloaded) downloadModels();
  const fs::path path = modelPathForLoading();
  const ModelState state = modelState();
  if (state == ModelState::loaded) {
    Logging::debug(prefix() + " Models already loaded, skipping");
    return;
  }
  if (state != ModelState::downloaded && state != ModelState::prewarmed) {
    throw FerrowindCoreError::invalidConfiguration("Cannot load in state: " +
                                                   std::string(description(state)));
  }
  setModelState(ModelState::loading);
  try {
    loader_.load(path, false);
  } catch (...) {
    setModelState(ModelState::unloaded);
    Logging::error(prefix() + " Failed to load models: " + errorText(std::current_exception()));
    throw;
  }
  setModelState(ModelState::loaded);
  Logging::info(prefix() + " Models loaded successfully");
}

void ModelManager::unloadModels() {
  const ModelState state = modelState();
  if (state != ModelState::loaded && state != ModelState::prewarmed) return;
  setModelState(ModelState::unloading);
  loader_.unload();
  setModelState(ModelState::unloaded);
}

void ModelManager::loadIfNeeded() {
  if (isLoaded()) return;
  std::unique_lock lock(inflightMutex_);
  if (inflight_) {
    const std::uint64_t joined = runsFinished_;
    inflightDone_.wait(lock, [&] { return runsFinished_ != joined; });
    if (lastRunError_) std::rethrow_exception(lastRunError_);
    return;
  }
  inflight_ = true;
  lock.unlock();
  std::exception_ptr failure;
  try {
    if (!isLoaded()) {
      downloadModels();
      loadModels();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  lock.lock();
  inflight_ = false;
  lastRunError_ = failure;
  ++runsFinished_;
  lock.unlock();
  inflightDone_.notify_all();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace ferrowind
