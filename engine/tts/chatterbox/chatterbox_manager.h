#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

#include "engine/models/download_progress.h"
#include "engine/tts/chatterbox/chatterbox_models.h"

namespace corvane {

// The multilingual Chatterbox engine: loads its model set once and synthesizes one call at a
// time (its operations take its lock and run on the caller's thread).
class ChatterboxManager {
 public:
  struct Audio {
    std::vector<float> samples;
    int sampleRate = 24000;
  };

  // `modelsDirectory`: the folder holding the repository folder; none means the synthesis
  // cache's "Models" folder.
  explicit ChatterboxManager(std::optional<std::filesystem::path> modelsDirectory = std::nullopt)
      : modelsDirectory_(std::move(modelsDirectory)) {}

  // Finds or downloads and loads the models; once loaded, returns at once. Throws the model
  // set's errors; a failure leaves the manager without models.
  void initialize(const ProgressHandler& progressHandler = {});

  // Initializes first when needed. Throws ChatterboxError, the model set's and the runtime's
  // errors, or platform::CancellationError when `stop` is requested.
  Audio synthesize(std::string_view text, std::string_view language, std::uint64_t seed,
                   float cfgWeight, float temperature, float repetitionPenalty, float minP,
                   float topP, std::stop_token stop = {});

  bool isInitialized() const;

 private:
  void initializeLocked(const ProgressHandler& progressHandler);

  mutable std::mutex mutex_;
  std::optional<std::filesystem::path> modelsDirectory_;
  std::optional<ChatterboxModels> models_;
};

}  // namespace corvane
