#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "engine/models/download_progress.h"
#include "engine/models/engine_variants.h"
#include "engine/tts/chatterbox/chatterbox_tables.h"

namespace platform::ml {
class MLModel;
}

namespace corvane {

class ChatterboxNanoTokenizer;

// What the Nano engine holds in memory for one output capacity. Copies share the loaded parts.
struct ChatterboxNanoModels {
  std::shared_ptr<platform::ml::MLModel> prefill;
  std::shared_ptr<platform::ml::MLModel> decode;
  std::shared_ptr<platform::ml::MLModel> flow;
  std::shared_ptr<platform::ml::MLModel> vocoder;
  ChatterboxNanoOutputCapacity capacity = ChatterboxNanoOutputCapacity::standard;
  std::shared_ptr<const ChatterboxNanoTokenizer> tokenizer;
  std::shared_ptr<const ChatterboxTables::Nano> tables;
  std::shared_ptr<const ChatterboxTables::Voice> voice;
  std::filesystem::path repoDir;

  // As ChatterboxModels::load, for the capacity's flow and vocoder.
  static ChatterboxNanoModels load(const std::optional<std::filesystem::path>& directory,
                                   ChatterboxNanoOutputCapacity capacity,
                                   const ProgressHandler& progressHandler);
  static std::filesystem::path defaultDirectory();

  struct AuxAssets {
    std::shared_ptr<const ChatterboxNanoTokenizer> tokenizer;
    std::shared_ptr<const ChatterboxTables::Nano> tables;
    std::shared_ptr<const ChatterboxTables::Voice> voice;
  };
  static AuxAssets loadAuxAssets(const std::filesystem::path& repoDir);
  static void fetchAuxAssets(const std::filesystem::path& repoDir);
};

}  // namespace corvane
