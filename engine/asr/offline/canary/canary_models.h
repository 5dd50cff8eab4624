#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/models/download_progress.h"
#include "engine/models/engine_variants.h"
#include "platform/ml/ml_model_configuration.h"

namespace platform::ml {
class MLModel;
}

namespace corvane {

// The Canary 1B v2 model set: preprocessor, encoder, decoder, projection and the id-to-piece
// table of "vocab.json". Immutable after loading; copies share the models.
struct CanaryModels {
  std::shared_ptr<platform::ml::MLModel> preprocessor;
  std::shared_ptr<platform::ml::MLModel> encoder;
  std::shared_ptr<platform::ml::MLModel> decoder;
  std::shared_ptr<platform::ml::MLModel> projection;
  std::shared_ptr<const std::map<int, std::string>> tokenizer;

  // "<Application Support>/Corvane/Models"; creates nothing.
  static std::filesystem::path defaultCacheDirectory();
  // True when every file the precision needs is in `folder` (packages do not count).
  static bool modelsExist(const std::filesystem::path& folder, CanaryPrecision precision);
  // The Canary folder, fetched from the model hub unless it is complete (or `force` is set).
  // Throws the downloader's DownloadError.
  static std::filesystem::path download(CanaryPrecision precision, bool force = false,
                                        const ProgressHandler& progress = {});
  // Throws ASRError(processingFailed) for a missing model, the runtime's error for one that does
  // not compile or load, ParakeetVocabularyError or platform::json::JsonError for the vocabulary.
  static CanaryModels load(const std::filesystem::path& folder, CanaryPrecision precision);
  static CanaryModels downloadAndLoad(CanaryPrecision precision,
                                      const ProgressHandler& progress = {});
  // `name`.mlmodelc of `folder`, else `name`.mlpackage compiled into a private folder that is
  // removed once the model is loaded.
  static std::shared_ptr<platform::ml::MLModel> loadModel(
      std::string_view name, const std::filesystem::path& folder,
      const platform::ml::MLModelConfiguration& configuration);
};

}  // namespace corvane
