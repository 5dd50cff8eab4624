#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "engine/models/stream_download.h"
#include "engine/tts/kokoro/kokoro_ane_variant.h"
#include "engine/tts/kokoro/v3/kokoro_ane_v3_assets.h"

namespace corvane {

class KokoroAneV3Pipeline;

// The v3 pipeline of one language, loaded once from its verified folder: the assets are
// fetched and checked, then the package's models are loaded. Concurrent callers share the one
// load, which runs outside the loader's lock; loads of the same folder by other loaders or
// processes wait for each other, so a file is fetched once. `unload` drops the pipeline and
// stops a load under way.
class KokoroAneV3Loader {
 public:
  KokoroAneV3Loader(KokoroAneVariant variant, std::optional<std::filesystem::path> modelsRoot,
                    KokoroAneV3Assets::Pins pins, platform::clock::Clock* clock = nullptr);
  ~KokoroAneV3Loader();
  KokoroAneV3Loader(const KokoroAneV3Loader&) = delete;
  KokoroAneV3Loader& operator=(const KokoroAneV3Loader&) = delete;

  // Throws what the assets and the pipeline throw, or platform::CancellationError when `stop`
  // or `unload` stops the load; a failed load keeps nothing.
  std::shared_ptr<KokoroAneV3Pipeline> load(std::stop_token stop = {});
  // The loaded pipeline, or nothing.
  std::shared_ptr<KokoroAneV3Pipeline> pipeline() const;
  // The verified language folder once loaded.
  std::optional<std::filesystem::path> languageFolder() const;
  void unload();

 private:
  struct LoadingTask;
  struct Loaded {
    std::shared_ptr<KokoroAneV3Pipeline> pipeline;
    std::filesystem::path folder;
  };

  Loaded loadFromDisk(const std::stop_token& stop) const;
  void runLoad(const std::shared_ptr<LoadingTask>& task, std::stop_token callerStop);

  const KokoroAneVariant variant_;
  const std::optional<std::filesystem::path> modelsRoot_;
  const KokoroAneV3Assets::Pins pins_;
  platform::clock::Clock* const clock_;

  mutable std::mutex mutex_;
  std::shared_ptr<LoadingTask> loadingTask_;
  std::shared_ptr<KokoroAneV3Pipeline> pipeline_;
  std::optional<std::filesystem::path> languageFolder_;
};

}  // namespace corvane
