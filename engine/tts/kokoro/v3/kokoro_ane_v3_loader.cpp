#include "engine/tts/kokoro/v3/kokoro_ane_v3_loader.h"

#include <exception>
#include <future>

#include "engine/tts/kokoro/kokoro_ane_folder_guard.h"
#include "engine/tts/kokoro/v3/kokoro_ane_v3_pipeline.h"
#include "platform/error/error.h"
#include "platform/error/stop_check.h"

namespace corvane {

namespace fs = std::filesystem;

// One load in progress. Unload detaches and stops it, so a later load starts afresh instead of
// inheriting a cancelled one.
struct KokoroAneV3Loader::LoadingTask {
  std::promise<std::shared_ptr<KokoroAneV3Pipeline>> promise;
  std::shared_future<std::shared_ptr<KokoroAneV3Pipeline>> done = promise.get_future().share();
  std::stop_source stop;
};

KokoroAneV3Loader::KokoroAneV3Loader(KokoroAneVariant variant, std::optional<fs::path> modelsRoot,
                                     KokoroAneV3Assets::Pins pins, platform::clock::Clock* clock)
    : variant_(variant),
      modelsRoot_(std::move(modelsRoot)),
      pins_(std::move(pins)),
      clock_(clock) {}

KokoroAneV3Loader::~KokoroAneV3Loader() { unload(); }

std::shared_ptr<KokoroAneV3Pipeline> KokoroAneV3Loader::load(std::stop_token stop) {
  std::shared_ptr<LoadingTask> task;
  bool creator = false;
  {
    const std::lock_guard lock(mutex_);
    if (pipeline_) return pipeline_;
    if (loadingTask_) {
      task = loadingTask_;
    } else {
      task = std::make_shared<LoadingTask>();
      loadingTask_ = task;
      creator = true;
    }
  }
  if (creator) runLoad(task, std::move(stop));
  // Waiting happens outside the lock, so unload and other callers are never held up by it.
  return task->done.get();
}

void KokoroAneV3Loader::runLoad(const std::shared_ptr<LoadingTask>& task,
                                std::stop_token callerStop) {
  const std::stop_callback forwardStop(callerStop, [&task] { task->stop.request_stop(); });
  try {
    Loaded loaded = loadFromDisk(task->stop.get_token());
    // The stop check and the commit in one locked step: an unload either comes first and
    // stops the commit, or after it and drops what was committed.
    {
      const std::lock_guard lock(mutex_);
      if (task->stop.stop_requested()) throw platform::CancellationError();
      pipeline_ = loaded.pipeline;
      languageFolder_ = std::move(loaded.folder);
      if (loadingTask_ == task) loadingTask_.reset();
    }
    task->promise.set_value(std::move(loaded.pipeline));
  } catch (...) {
    {
      const std::lock_guard lock(mutex_);
      if (loadingTask_ == task) loadingTask_.reset();
    }
    task->promise.set_exception(std::current_exception());
  }
}

KokoroAneV3Loader::Loaded KokoroAneV3Loader::loadFromDisk(const std::stop_token& stop) const {
  KokoroAneV3Assets::checkSupported(variant_);
  Loaded loaded;
  loaded.folder = KokoroAneV3Assets::languageDirectory(variant_, modelsRoot_, pins_);
  fs::create_directories(loaded.folder);
  TransferContext context;
  context.stop = stop;
  context.clock = clock_;
  {
    const KokoroAneFolderGuard guard(loaded.folder);
    platform::throwIfStopped(stop);
    KokoroAneV3Assets::ensureAssets(variant_, modelsRoot_, pins_, context);
  }
  platform::throwIfStopped(stop);
  loaded.pipeline = std::make_shared<KokoroAneV3Pipeline>(
      loaded.folder / "base", loaded.folder / "fast", loaded.folder / "decoder");
  return loaded;
}

std::shared_ptr<KokoroAneV3Pipeline> KokoroAneV3Loader::pipeline() const {
  const std::lock_guard lock(mutex_);
  return pipeline_;
}

std::optional<fs::path> KokoroAneV3Loader::languageFolder() const {
  const std::lock_guard lock(mutex_);
  return languageFolder_;
}

void KokoroAneV3Loader::unload() {
  const std::lock_guard lock(mutex_);
  if (loadingTask_) {
    loadingTask_->stop.request_stop();
    loadingTask_.reset();
  }
  pipeline_.reset();
  languageFolder_.reset();
}

}  // namespace corvane
