#include "engine/tts/neutts/neutts_models.h"

#include <string>
#include <vector>

#include "engine/foundation/app_logger.h"
#include "engine/models/download_config.h"
#include "engine/models/hub_file_download.h"
#include "engine/models/hub_request.h"
#include "engine/models/model_cache.h"
#include "engine/models/model_names.h"
#include "engine/models/repo.h"
#include "engine/models/repo_download.h"
#include "engine/tts/frontend/tts_cache_directory.h"
#include "engine/tts/neutts/neutts_bpe_tokenizer.h"
#include "engine/tts/neutts/neutts_constants.h"
#include "engine/tts/neutts/neutts_prompt.h"
#include "platform/error/error.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_model_configuration.h"

namespace corvane {

namespace {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;

const AppLogger& neuTtsModelsLogger() {
  static const AppLogger logger("NeuTtsModels");
  return logger;
}

std::shared_ptr<platform::ml::MLModel> loadModel(const fs::path& folder, MLComputeUnits units) {
  platform::ml::MLModelConfiguration configuration;
  configuration.computeUnits = units;
  return platform::ml::MLModel::load(folder, configuration);
}

std::string speakerFile(std::string_view speaker) {
  return "samples/" + std::string(speaker) + ".json";
}

// A speaker reference the engine can read; anything else (an error page, an empty or cut
// body) is refused before it stands in for one.
void checkSpeakerFile(const fs::path& file) { NeuTtsPrompt::readSpeakerReference(file); }

}  // namespace

std::set<std::string> NeuTtsModels::requiredFiles() {
  std::set<std::string> names = ModelNames::NeuTts::requiredModels();
  names.insert(std::string(ModelNames::NeuTts::tokenizerFile));
  for (std::string_view speaker : NeuTtsConstants::speakers) names.insert(speakerFile(speaker));
  return names;
}

fs::path NeuTtsModels::defaultModelsDirectory() {
  const fs::path models = TtsCacheDirectory::baseDirectory() / "Models";
  fs::create_directories(models);
  return models;
}

void NeuTtsModels::ensureSpeakerSamples(const fs::path& repoDir, std::stop_token stop) {
  for (std::string_view speaker : NeuTtsConstants::speakers) {
    const std::string name = speakerFile(speaker);
    DownloadUtils::HubFile sample;
    sample.source.repoId = repoId(Repo::neuTts);
    sample.path = name;
    sample.destination = repoDir / name;
    sample.unlistedLimit = NeuTtsPrompt::maxSpeakerReferenceBytes;
    sample.check = checkSpeakerFile;
    DownloadUtils::ensureHubFile(sample, DownloadConfig::defaultConfig(),
                                 TransferContext{stop, nullptr});
  }
}

NeuTtsModels NeuTtsModels::downloadAndLoad(const std::optional<fs::path>& cacheDirectory,
                                           const ProgressHandler& progressHandler,
                                           std::stop_token stop) {
  const fs::path base = cacheDirectory ? *cacheDirectory : defaultModelsDirectory();
  NeuTtsModels models;
  models.repoDir = base / folderName(Repo::neuTts);
  // A model folder that an interrupted download left behind exists but cannot load, so a
  // folder counts only when it is complete.
  if (DownloadUtils::missingOrIncompleteModels(models.repoDir, requiredFiles()).empty()) {
    neuTtsModelsLogger().info("NeuTTS-2E assets found in cache at " + models.repoDir.string());
  } else {
    neuTtsModelsLogger().info("Downloading NeuTTS-2E CoreML assets from HuggingFace\u2026");
    try {
      DownloadUtils::downloadRepo(Repo::neuTts, base, std::nullopt, {}, DownloadConfig{},
                                  progressHandler, std::nullopt, TransferContext{stop, nullptr});
      ensureSpeakerSamples(models.repoDir, stop);
    } catch (...) {
      // A transfer the caller stopped ends in the transport's own error; the caller asked for
      // a cancellation and gets one.
      if (stop.stop_requested()) throw platform::CancellationError();
      throw;
    }
  }
  using namespace ModelNames::NeuTts;
  models.prefill = loadModel(models.repoDir / prefillModelFile, MLComputeUnits::all);
  models.decode = loadModel(models.repoDir / decodeModelFile, MLComputeUnits::cpuAndGPU);
  models.codec = loadModel(models.repoDir / codecDecoderFile, MLComputeUnits::cpuAndNeuralEngine);
  models.tokenizer = std::make_shared<const NeuTtsBpeTokenizer>(models.repoDir / tokenizerFile);
  return models;
}

}  // namespace corvane
