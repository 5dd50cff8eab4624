#include "engine/diarization/lseend/lseend_model.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/diarization/lseend/lseend_error.h"
#include "engine/diarization/lseend/lseend_input.h"
#include "engine/foundation/app_logger.h"
#include "engine/foundation/ml_model_configuration_utils.h"
#include "engine/models/file_set_download.h"
#include "engine/models/repo.h"
#include "platform/error/error.h"
#include "platform/ml/compiled_model_files.h"
#include "platform/ml/ml_model.h"
#include "platform/text/number_text.h"

namespace corvane {

namespace {

namespace fs = std::filesystem;
using platform::text::integerText;

const AppLogger& lseendModelLogger() {
  static const AppLogger logger("LS-EEND Model");
  return logger;
}

// Sizes beyond this are no real model's and would only exhaust memory building its arrays.
constexpr std::int64_t kLseendLargestSize = 1 << 20;

// The sizes every array and queue is made from must be usable: a zero head count or hop would
// divide by zero, a negative size would reach outside the buffers.
void checkLseendGeometry(const LSEENDMetadata& m) {
  const std::array<std::pair<const char*, std::int64_t>, 13> positive{{
      {"chunkSize", m.chunkSize},
      {"maxSpeakers", m.maxSpeakers},
      {"sampleRate", m.sampleRate},
      {"maxNspks", m.maxNspks},
      {"hopLength", m.hopLength},
      {"winLength", m.winLength},
      {"nMels", m.nMels},
      {"subsampling", m.subsampling},
      {"nUnits", m.nUnits},
      {"nHeads", m.nHeads},
      {"encNLayers", m.encNLayers},
      {"decNLayers", m.decNLayers},
      {"convKernelSize", m.convKernelSize},
  }};
  for (const auto& [name, value] : positive) {
    if (value < 1 || value > kLseendLargestSize) {
      throw LSEENDError::initializationFailed(std::string("Unusable LS-EEND config: ") + name +
                                              " is " + integerText(value));
    }
  }
  for (const auto& [name, value] :
       {std::pair{"contextSize", m.contextSize}, std::pair{"convDelay", m.convDelay}}) {
    if (value < 0 || value > kLseendLargestSize) {
      throw LSEENDError::initializationFailed(std::string("Unusable LS-EEND config: ") + name +
                                              " is " + integerText(value));
    }
  }
  if (m.headDim() < 1 || !std::isfinite(m.frameDurationSeconds) || m.frameDurationSeconds <= 0.0f) {
    throw LSEENDError::initializationFailed(
        "Unusable LS-EEND config: no whole head dimension or no positive frame duration");
  }
}

std::string lseendStridesText(const std::vector<std::int64_t>& strides) {
  std::string text = "[";
  for (std::size_t i = 0; i < strides.size(); ++i) {
    if (i > 0) text += ", ";
    text += integerText(strides[i]);
  }
  return text + "]";
}

bool lseendModelPresent(const fs::path& folder) {
  std::error_code error;
  return fs::is_directory(folder, error) && !platform::ml::missingCompiledModelFile(folder);
}

}  // namespace

LSEENDModel::LSEENDModel(const fs::path& url, platform::ml::MLComputeUnits computeUnits) {
  platform::ml::MLModelConfiguration configuration;
  configuration.computeUnits = computeUnits;
  model_ = platform::ml::MLModel::load(url, configuration);
  const auto& creatorDefined = model_->modelDescription().metadata.creatorDefined;
  const auto config = creatorDefined.find("config");
  if (config == creatorDefined.end()) {
    throw LSEENDError::initializationFailed("No `config` found in model metadata");
  }
  metadata_ = LSEENDMetadata::decode(config->second);
  checkLseendGeometry(metadata_);
}

LSEENDModel::~LSEENDModel() = default;

std::vector<float> LSEENDModel::predict(const LSEENDInput& input) {
  std::vector<float> probabilities;
  predict(input, probabilities);
  return probabilities;
}

void LSEENDModel::predict(const LSEENDInput& input, std::vector<float>& probabilities) {
  std::lock_guard guard(lock_);
  model_->prediction(input, input.predictionOptions());

  const std::int64_t rows = metadata_.chunkSize - input.warmupFrames();
  const std::int64_t columns = metadata_.maxSpeakers;
  if (rows < 1 || columns < 1) return;
  const auto& probs = *input.outputProbs();
  const auto& strides = probs.strides();
  if (strides.empty() || strides.back() != 1) {
    throw LSEENDError::inferenceFailed(
        "Probs innermost stride must be 1. CoreML model produced strides: " +
        lseendStridesText(strides) + ".");
  }
  const std::int64_t frameStride = strides.size() > 1 ? strides[1] : columns;
  const float* source = probs.data<float>() + input.warmupFrames() * frameStride;
  for (std::int64_t row = 0; row < rows; ++row) {
    const float* frame = source + row * frameStride;
    probabilities.insert(probabilities.end(), frame, frame + columns);
  }
}

std::unique_ptr<LSEENDModel> LSEENDModel::loadFromHuggingFace(
    ModelNames::LSEEND::Variant variant, ModelNames::LSEEND::StepSize stepSize,
    const std::optional<fs::path>& cacheDirectory, platform::ml::MLComputeUnits computeUnits,
    const ProgressHandler& progressHandler, std::stop_token stop) {
  const fs::path base =
      cacheDirectory ? *cacheDirectory
                     : MLModelConfigurationUtils::applicationSupportFolder() / "Corvane" / "Models";
  fs::create_directories(base);

  const Repo repo = ModelNames::LSEEND::repo(variant);
  const fs::path repoFolder = base / std::string(folderName(repo));
  const std::string fileName = ModelNames::LSEEND::modelFile(stepSize, variant);
  const auto sub = subPath(repo);
  const std::string relativePath = sub ? std::string(*sub) + "/" + fileName : fileName;
  const fs::path modelFolder = repoFolder / relativePath;

  if (!lseendModelPresent(modelFolder)) {
    lseendModelLogger().info("Models not found in cache at " + modelFolder.string() +
                             "; downloading " + relativePath + "\u2026");
    if (stop.stop_requested()) throw platform::CancellationError();
    try {
      ModelHub::download(repo, relativePath, repoFolder, DownloadConfig::defaultConfig(),
                         progressHandler, {}, TransferContext{stop});
    } catch (...) {
      // The transfer reports a stop in the network layer's words; callers look for one kind.
      if (stop.stop_requested()) throw platform::CancellationError();
      throw;
    }
  }
  if (!lseendModelPresent(modelFolder)) {
    throw LSEENDError::initializationFailed("HF download completed but mlmodelc missing at " +
                                            modelFolder.string() + ". " +
                                            "Expected HF path: " + fileName);
  }
  return std::make_unique<LSEENDModel>(modelFolder, computeUnits);
}

}  // namespace corvane
