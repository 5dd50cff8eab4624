#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "engine/models/download_progress.h"
#include "engine/tts/chatterbox/chatterbox_tables.h"

namespace platform::ml {
class MLModel;
}

namespace corvane {

class ChatterboxTokenizer;

// What the multilingual engine holds in memory: its four models, the grapheme tokenizer, the
// tables and the default voice. Copies share the loaded parts.
struct ChatterboxModels {
  std::shared_ptr<platform::ml::MLModel> prefill;
  std::shared_ptr<platform::ml::MLModel> decode;
  std::shared_ptr<platform::ml::MLModel> flow;
  std::shared_ptr<platform::ml::MLModel> vocoder;
  std::shared_ptr<const ChatterboxTokenizer> tokenizer;
  std::shared_ptr<const ChatterboxTables> tables;
  std::shared_ptr<const ChatterboxTables::Voice> voice;
  std::filesystem::path repoDir;

  // Finds the repository under `directory` (default: defaultDirectory()) or downloads it,
  // fetches auxiliary files the download did not bring, loads the models and reads the
  // auxiliary files, fetching them once more when they turn out unreadable.
  static ChatterboxModels load(const std::optional<std::filesystem::path>& directory,
                               const ProgressHandler& progressHandler);
  // The synthesis cache's "Models" folder, created when missing.
  static std::filesystem::path defaultDirectory();

  struct AuxAssets {
    std::shared_ptr<const ChatterboxTokenizer> tokenizer;
    std::shared_ptr<const ChatterboxTables> tables;
    std::shared_ptr<const ChatterboxTables::Voice> voice;
  };
  static AuxAssets loadAuxAssets(const std::filesystem::path& repoDir);
  static void fetchAuxAssets(const std::filesystem::path& repoDir);
};

}  // namespace corvane
