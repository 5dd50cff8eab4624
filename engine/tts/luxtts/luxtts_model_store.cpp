#include "engine/tts/luxtts/luxtts_model_store.h"

#include <chrono>
#include <cstdio>
#include <exception>

#include "engine/models/download_config.h"
#include "engine/models/model_cache.h"
#include "engine/models/model_names.h"
#include "engine/models/repo.h"
#include "engine/models/repo_download.h"
#include "engine/tts/frontend/tts_cache_directory.h"
#include "engine/tts/luxtts/luxtts_error.h"
#include "engine/tts/luxtts/luxtts_tokenizer.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_model_configuration.h"
#include "platform/text/number_text.h"

namespace corvane {

namespace {

const AppLogger& luxTtsResourceDownloaderLogger() {
  static const AppLogger logger("LuxTtsResourceDownloader");
  return logger;
}

}  // namespace

std::filesystem::path LuxTtsResourceDownloader::ensureModels(
    const std::optional<std::filesystem::path>& directory, const std::string& variant,
    const ProgressHandler& progressHandler) {
  std::filesystem::path models;
  if (directory) {
    models = *directory;
  } else {
    models = TtsCacheDirectory::baseDirectory() / "Models";
    std::filesystem::create_directories(models);
  }
  const std::filesystem::path repo = models / std::string(folderName(Repo::luxtts));
  // A folder left by an interrupted download holds the names but not whole models: the test
  // looks inside each compiled model, not only at its name.
  const std::vector<std::string> missing =
      DownloadUtils::missingOrIncompleteModels(repo, ModelNames::LuxTts::requiredModels(variant));
  if (missing.empty()) {
    luxTtsResourceDownloaderLogger().info("LuxTTS assets found in cache at " + repo.string());
    return repo;
  }
  luxTtsResourceDownloaderLogger().info("Downloading LuxTTS CoreML assets (" + variant +
                                        "/) from HuggingFace…");
  try {
    DownloadUtils::downloadRepo(Repo::luxtts, models, variant, {}, DownloadConfig::defaultConfig(),
                                progressHandler);
  } catch (const std::exception& error) {
    throw LuxTtsError::downloadFailed(error.what());
  }
  return repo;
}

LuxTtsModelStore::LuxTtsModelStore(std::optional<std::filesystem::path> directory,
                                   std::string variant,
                                   std::optional<platform::ml::MLComputeUnits> computeUnitsOverride)
    : directory_(std::move(directory)),
      computeUnitsOverride_(computeUnitsOverride),
      variant_(std::move(variant)) {}

LuxTtsModelStore::~LuxTtsModelStore() = default;

void LuxTtsModelStore::loadIfNeeded(const ProgressHandler& progressHandler) {
  const std::lock_guard lock(mutex_);
  if (textEncoderModel_) return;
  repoDirectory_ = LuxTtsResourceDownloader::ensureModels(directory_, variant_, progressHandler);
  logger_.info("Loading LuxTTS CoreML models (" + variant_ + "/) from " + repoDirectory_->string() +
               "…");
  const auto started = std::chrono::steady_clock::now();
  platform::ml::MLModelConfiguration configuration;
  configuration.computeUnits = computeUnitsOverride_.value_or(
      variant_ == "ane" ? platform::ml::MLComputeUnits::cpuAndNeuralEngine
                        : platform::ml::MLComputeUnits::cpuAndGPU);
  textEncoderModel_ = loadModel(ModelNames::LuxTts::textEncoderFile(variant_), configuration);
  fmDecoderModel_ = loadModel(ModelNames::LuxTts::fmDecoderFile(variant_), configuration);
  loadedTokenizer_ = std::make_shared<const LuxTtsTokenizer>(
      *repoDirectory_ / std::string(ModelNames::LuxTts::tokensFile));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  logger_.info("LuxTTS models loaded in " + platform::text::fixedPointText(seconds, 2) + "s");
}

std::shared_ptr<platform::ml::MLModel> LuxTtsModelStore::textEncoder() const {
  const std::lock_guard lock(mutex_);
  if (!textEncoderModel_) throw LuxTtsError::notInitialized();
  return textEncoderModel_;
}

std::shared_ptr<platform::ml::MLModel> LuxTtsModelStore::fmDecoder() const {
  const std::lock_guard lock(mutex_);
  if (!fmDecoderModel_) throw LuxTtsError::notInitialized();
  return fmDecoderModel_;
}

std::shared_ptr<const LuxTtsTokenizer> LuxTtsModelStore::tokenizer() const {
  const std::lock_guard lock(mutex_);
  if (!loadedTokenizer_) throw LuxTtsError::notInitialized();
  return loadedTokenizer_;
}

std::shared_ptr<const LuxTtsTokenizer> LuxTtsModelStore::loadedTokenizer() const {
  const std::lock_guard lock(mutex_);
  return loadedTokenizer_;
}

std::shared_ptr<platform::ml::MLModel> LuxTtsModelStore::vocoder(int bucket) {
  const std::lock_guard lock(mutex_);
  const auto loaded = vocoderModels_.find(bucket);
  if (loaded != vocoderModels_.end()) return loaded->second;
  if (!repoDirectory_) throw LuxTtsError::notInitialized();
  const std::string path(bucket == 282 ? ModelNames::LuxTts::vocoder282File
                                       : ModelNames::LuxTts::vocoder555File);
  // The vocoders never take the Neural Engine choice of the "ane" variant.
  platform::ml::MLModelConfiguration configuration;
  configuration.computeUnits =
      computeUnitsOverride_.value_or(platform::ml::MLComputeUnits::cpuAndGPU);
  auto model = loadModel(path, configuration);
  vocoderModels_[bucket] = model;
  return model;
}

void LuxTtsModelStore::unload() {
  const std::lock_guard lock(mutex_);
  textEncoderModel_.reset();
  fmDecoderModel_.reset();
  loadedTokenizer_.reset();
  vocoderModels_.clear();
}

std::optional<std::filesystem::path> LuxTtsModelStore::repoDirectory() const {
  const std::lock_guard lock(mutex_);
  return repoDirectory_;
}

std::shared_ptr<platform::ml::MLModel> LuxTtsModelStore::loadModel(
    const std::string& relativePath, const platform::ml::MLModelConfiguration& configuration) {
  const std::filesystem::path url = *repoDirectory_ / relativePath;
  std::error_code ignored;
  if (!std::filesystem::exists(url, ignored)) throw LuxTtsError::modelFileNotFound(relativePath);
  std::shared_ptr<platform::ml::MLModel> model;
  try {
    model = platform::ml::MLModel::load(url, configuration);
  } catch (const std::exception& error) {
    throw LuxTtsError::corruptedModel(relativePath, error.what());
  }
  logger_.info("Loaded " + relativePath);
  return model;
}

}  // namespace corvane
