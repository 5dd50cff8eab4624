#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "app/transcription/engines/parakeet_engine.h"

namespace sayl {

// Parakeet TDT on the speech engine's own model sets and recognizer.
class CorvaneParakeetEngine final : public ParakeetEngine {
 public:
  // `modelsDirectory` holds the versions' folders; none: the engine's own models folder.
  explicit CorvaneParakeetEngine(std::optional<std::filesystem::path> modelsDirectory = {});

  std::filesystem::path downloadModels(AsrModelVersion version) override;
  std::shared_ptr<ParakeetModelSet> loadModels(const std::filesystem::path& folder,
                                               AsrModelVersion version) override;
  std::unique_ptr<ParakeetRecognizer> makeRecognizer(
      const corvane::ASRConfig& config, std::shared_ptr<ParakeetModelSet> models) override;

 private:
  std::optional<std::filesystem::path> modelsDirectory_;
};

}  // namespace sayl
