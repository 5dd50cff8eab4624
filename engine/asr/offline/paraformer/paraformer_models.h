#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "engine/asr/offline/paraformer/paraformer_config.h"
#include "engine/models/download_progress.h"
#include "platform/ml/ml_model_configuration.h"

namespace platform::ml {
class MLModel;
}

namespace corvane {

// The Paraformer model set: preprocessor, encoder, CIF-alphas model, decoder and the id-to-piece
// table of "vocab.json". Immutable after loading; copies share the models.
struct ParaformerModels {
  std::shared_ptr<platform::ml::MLModel> preprocessor;
  std::shared_ptr<platform::ml::MLModel> encoder;
  std::shared_ptr<platform::ml::MLModel> cifAlphas;
  std::shared_ptr<platform::ml::MLModel> decoder;
  std::map<int, std::string> vocabulary;

  // "<Application Support>/Corvane/Models"; creates nothing.
  static std::filesystem::path defaultCacheDirectory();
  // The four compiled models of the precision and "vocab.json".
  static std::set<std::string> requiredModelNames(ParaformerPrecision precision);
  // True when none of the required names is missing or incomplete (packages do not count).
  static bool modelsExist(const std::filesystem::path& folder, ParaformerPrecision precision);
  // The Paraformer folder, fetched from the model hub unless it is complete (or `force` is set).
  // Throws the downloader's DownloadError.
  static std::filesystem::path download(ParaformerPrecision precision, bool force = false,
                                        const ProgressHandler& progress = {});
  // Throws ASRError(processingFailed) for a missing model or a vocabulary of neither shape, the
  // runtime's error for one that does not compile or load, JsonError(io) for an unreadable
  // vocabulary.
  static ParaformerModels load(const std::filesystem::path& folder, ParaformerPrecision precision);
  // Finds or fetches the folder, loads it, and on a failed load fetches it afresh once.
  static ParaformerModels downloadAndLoad(ParaformerPrecision precision,
                                          const ProgressHandler& progress = {});
  static std::shared_ptr<platform::ml::MLModel> loadModel(
      std::string_view name, const std::filesystem::path& folder,
      const platform::ml::MLModelConfiguration& configuration);
  static std::map<int, std::string> loadVocabulary(const std::filesystem::path& folder);
};

}  // namespace corvane
