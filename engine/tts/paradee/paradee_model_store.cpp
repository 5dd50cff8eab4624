#include "engine/tts/paradee/paradee_model_store.h"

#include <exception>
#include <vector>

#include "engine/models/download_config.h"
#include "engine/models/model_cache.h"
#include "engine/models/model_names.h"
#include "engine/models/repo_download.h"
#include "engine/tts/frontend/kokoro_ane_vocab.h"
#include "engine/tts/frontend/tts_cache_directory.h"
#include "engine/tts/paradee/paradee_error.h"
#include "platform/ml/ml_compute_units.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_model_configuration.h"

namespace corvane {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;

bool paradeeAcceptsComputeUnits(MLComputeUnits units) {
  return units == MLComputeUnits::cpuOnly || units == MLComputeUnits::cpuAndNeuralEngine;
}

ParadeeModelStore::ParadeeModelStore(ParadeeVariant variant, std::optional<fs::path> directory,
                                     MLComputeUnits computeUnits, TransferContext transfer)
    : variant_(variant),
      directory_(std::move(directory)),
      computeUnits_(computeUnits),
      transfer_(std::move(transfer)) {}

ParadeeModelStore::~ParadeeModelStore() = default;

void ParadeeModelStore::loadIfNeeded() {
  const std::lock_guard lock(mutex_);
  if (textModel_ && acousticModel_ && vocab_) return;
  try {
    loadLocked();
  } catch (...) {
    publishModelState();
    throw;
  }
  publishModelState();
}

void ParadeeModelStore::loadLocked() {
  if (!paradeeAcceptsComputeUnits(computeUnits_)) {
    throw ParadeeError::unsupportedComputeUnits(
        platform::ml::computeUnitsDescription(computeUnits_));
  }
  const fs::path repository = ensureRepository();
  textModel_ = loadModel(repository, std::string(ModelNames::Paradee::textModelFile));
  acousticModel_ = loadModel(repository, std::string(ModelNames::Paradee::acousticModelFile));
  try {
    vocab_ = std::make_shared<const KokoroAneVocab>(
        KokoroAneVocab::load(repository / std::string(ModelNames::Paradee::vocabularyFile)));
  } catch (const std::exception& error) {
    throw ParadeeError::modelFileNotFound("vocab.json: " + std::string(error.what()));
  }
  logger_.info("Paradee " + std::string(ParadeeVariants::rawValue(variant_)) + " loaded from " +
               repository.string() + " (" + platform::ml::computeUnitsDescription(computeUnits_) +
               ")");
}

ParadeeModelStore::Models ParadeeModelStore::models() const {
  const std::lock_guard lock(mutex_);
  if (!textModel_ || !acousticModel_) throw ParadeeError::notInitialized();
  return {textModel_, acousticModel_};
}

std::shared_ptr<const KokoroAneVocab> ParadeeModelStore::vocabulary() const {
  const std::lock_guard lock(mutex_);
  if (!vocab_) throw ParadeeError::notInitialized();
  return vocab_;
}

void ParadeeModelStore::unload() {
  const std::lock_guard lock(mutex_);
  textModel_.reset();
  acousticModel_.reset();
  vocab_.reset();
  publishModelState();
}

fs::path ParadeeModelStore::ensureRepository() {
  fs::path models;
  if (directory_) {
    models = *directory_;
  } else {
    models = TtsCacheDirectory::baseDirectory() / "Models";
    fs::create_directories(models);
  }
  const Repo repo = ParadeeVariants::repo(variant_);
  const fs::path repository = models / std::string(folderName(repo));
  // A folder left by an interrupted download holds every name but not whole models: a name
  // alone would count as present, and loading would fail on every later start.
  const std::vector<std::string> missing =
      DownloadUtils::missingOrIncompleteModels(repository, ModelNames::Paradee::requiredModels());
  if (missing.empty()) return repository;
  logger_.info("Downloading Paradee " + std::string(ParadeeVariants::rawValue(variant_)) +
               " CoreML models from HuggingFace\u2026");
  try {
    DownloadUtils::downloadRepo(repo, models, std::nullopt, {}, DownloadConfig::defaultConfig(), {},
                                std::nullopt, transfer_);
  } catch (const std::exception& error) {
    throw ParadeeError::downloadFailed(error.what());
  }
  return repository;
}

std::shared_ptr<platform::ml::MLModel> ParadeeModelStore::loadModel(const fs::path& folder,
                                                                    const std::string& name) const {
  const fs::path url = folder / name;
  std::error_code ignored;
  if (!fs::exists(url, ignored)) throw ParadeeError::modelFileNotFound(name);
  platform::ml::MLModelConfiguration configuration;
  configuration.computeUnits = computeUnits_;
  try {
    return platform::ml::MLModel::load(url, configuration);
  } catch (const std::exception& error) {
    throw ParadeeError::corruptedModel(name, error.what());
  }
}

void ParadeeModelStore::publishModelState() {
  hasModels_.store(textModel_ != nullptr && acousticModel_ != nullptr);
}

}  // namespace corvane
