#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

#include "engine/models/download_progress.h"
#include "engine/models/engine_variants.h"
#include "engine/tts/chatterbox/chatterbox_nano_models.h"

namespace corvane {

// The Chatterbox Nano engine for one output capacity: loads its model set once and synthesizes
// one call at a time (its operations take its lock and run on the caller's thread).
class ChatterboxNanoManager {
 public:
  struct Audio {
    std::vector<float> samples;
    int sampleRate = 24000;
  };

  explicit ChatterboxNanoManager(
      ChatterboxNanoOutputCapacity outputCapacity = ChatterboxNanoOutputCapacity::standard,
      std::optional<std::filesystem::path> modelsDirectory = std::nullopt)
      : outputCapacity_(outputCapacity), modelsDirectory_(std::move(modelsDirectory)) {}

  ChatterboxNanoOutputCapacity outputCapacity() const { return outputCapacity_; }

  void initialize(const ProgressHandler& progressHandler = {});

  // Initializes first when needed. Throws ChatterboxError, the model set's and the runtime's
  // errors, or platform::CancellationError when `stop` is requested.
  Audio synthesize(std::string_view text, int topK, std::uint64_t seed, float temperature,
                   float topP, float repetitionPenalty, std::stop_token stop = {});

  bool isInitialized() const;

 private:
  void initializeLocked(const ProgressHandler& progressHandler);

  mutable std::mutex mutex_;
  const ChatterboxNanoOutputCapacity outputCapacity_;
  std::optional<std::filesystem::path> modelsDirectory_;
  std::optional<ChatterboxNanoModels> models_;
};

}  // namespace corvane
