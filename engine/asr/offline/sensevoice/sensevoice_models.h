#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "engine/asr/offline/sensevoice/sensevoice_config.h"
#include "engine/models/download_progress.h"
#include "platform/ml/ml_model_configuration.h"

namespace platform::ml {
class MLModel;
}

namespace corvane {

// The SenseVoice Small model set: the front end, the CTC encoder of one precision and the
// id-to-piece table of "vocab.json". Immutable after loading; copies share the models.
struct SenseVoiceModels {
  std::shared_ptr<platform::ml::MLModel> preprocessor;
  std::shared_ptr<platform::ml::MLModel> encoder;
  std::map<int, std::string> vocabulary;

  // "<Application Support>/Corvane/Models"; creates nothing.
  static std::filesystem::path defaultCacheDirectory();
  // The front end, the precision's encoder (compiled) and "vocab.json".
  static std::set<std::string> requiredModelNames(SenseVoiceEncoderPrecision precision);
  static bool modelsExist(const std::filesystem::path& folder,
                          SenseVoiceEncoderPrecision precision);
  // The SenseVoice folder, fetched from the model hub unless it is complete (or `force` is set).
  // Throws the downloader's DownloadError.
  static std::filesystem::path download(SenseVoiceEncoderPrecision precision, bool force = false,
                                        const ProgressHandler& progress = {});
  // Throws ASRError(processingFailed) for a missing model or a vocabulary of neither shape, the
  // runtime's error for one that does not compile or load, JsonError(io) for an unreadable
  // vocabulary.
  static SenseVoiceModels load(const std::filesystem::path& folder,
                               SenseVoiceEncoderPrecision precision);
  // Finds or fetches the folder, loads it, and on a failed load fetches it afresh once.
  static SenseVoiceModels downloadAndLoad(SenseVoiceEncoderPrecision precision,
                                          const ProgressHandler& progress = {});
  static std::shared_ptr<platform::ml::MLModel> loadModel(
      std::string_view name, const std::filesystem::path& folder,
      const platform::ml::MLModelConfiguration& configuration);
  static std::map<int, std::string> loadVocabulary(const std::filesystem::path& folder);
};

}  // namespace corvane
