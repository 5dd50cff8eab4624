#include "app/transcription/model_manager.h"

#include <exception>
#include <system_error>
#include <utility>

#include "app/common/hardware_model.h"
#include "app/settings/settings_manager.h"
#include "app/transcription/model_manager_error.h"
#include "platform/async/serial_executor.h"
#include "platform/files/private_files.h"
#include "platform/store/user_defaults.h"

namespace sayl {

namespace fs = std::filesystem;
using platform::store::DefaultsArray;
using platform::store::DefaultsValue;

ModelManager::ModelManager(ModelManagerEnvironment environment, QObject* parent)
    : QObject(parent),
      environment_(std::move(environment)),
      defaults_(environment_.defaults ? *environment_.defaults
                                      : platform::store::UserDefaults::standard()),
      clock_(environment_.clock ? *environment_.clock : platform::clock::continuousClock()),
      lastProgressIncrease_(clock_.now()),
      larkspurModelsDirectory_(environment_.larkspurModelsDirectory) {
  std::error_code ignored;
  // Made here first, the folders above it that are missing are made private too.
  platform::files::createPrivateFolders(larkspurModelsDirectory_, ignored);
  selectedModelName_ = defaults_.stringForKey(selectedModelNameKey);
  if (!defaults_.contains(showFriendlyNamesKey)) defaults_.set(showFriendlyNamesKey, true);
  showFriendlyNames_ = defaults_.boolForKey(showFriendlyNamesKey);
  if (const auto stored = defaults_.object(dismissedUpgradesKey)) {
    if (const auto* names = std::get_if<DefaultsArray>(&stored->storage)) {
      for (const DefaultsValue& name : *names) {
        if (const auto* text = std::get_if<std::string>(&name.storage)) {
          dismissedUpgrades_.insert(*text);
        }
      }
    }
  }
  startup_ = platform::async::DetachedTask<void>::start([this] { return initialize(); });
}

ModelManager::~ModelManager() {
  // A fetch under way ends now instead of holding the executor's shutdown.
  lifetime_.end();
  if (stallWatchdog_) stallWatchdog_->cancel();
}

void ModelManager::setSettings(SettingsManager* settings) { settings_ = settings; }

// -- Observed state

void ModelManager::setModels(std::vector<CatalogueModel> models) {
  if (models == models_) return;
  models_ = std::move(models);
  emit modelsChanged();
}

void ModelManager::setSelectedModelName(std::optional<std::string> name) {
  if (name) {
    defaults_.set(selectedModelNameKey, *name);
  } else {
    defaults_.remove(selectedModelNameKey);
  }
  if (name == selectedModelName_) return;
  selectedModelName_ = std::move(name);
  emit selectedModelNameChanged();
  if (onSelectionChanged) onSelectionChanged();
}

void ModelManager::setShowFriendlyNames(bool show) {
  defaults_.set(showFriendlyNamesKey, show);
  if (show == showFriendlyNames_) return;
  showFriendlyNames_ = show;
  emit showFriendlyNamesChanged();
}

void ModelManager::setIsDownloading(bool value) {
  if (value == isDownloading_) return;
  isDownloading_ = value;
  emit isDownloadingChanged();
}

void ModelManager::setDownloadingModelName(std::optional<std::string> name) {
  if (name == downloadingModelName_) return;
  downloadingModelName_ = std::move(name);
  emit downloadingModelNameChanged();
}

void ModelManager::setDownloadError(std::optional<std::string> text) {
  if (text == downloadError_) return;
  downloadError_ = std::move(text);
  emit downloadErrorChanged();
}

void ModelManager::setIsInitializing(bool value) {
  if (value == isInitializing_) return;
  isInitializing_ = value;
  emit isInitializingChanged();
}

void ModelManager::setIsDownloadStalled(bool value) {
  if (value == isDownloadStalled_) return;
  isDownloadStalled_ = value;
  emit isDownloadStalledChanged();
}

void ModelManager::setDownloadRetryAttempt(int attempt) {
  if (attempt == downloadRetryAttempt_) return;
  downloadRetryAttempt_ = attempt;
  emit downloadRetryAttemptChanged();
}

void ModelManager::setLastProgressIncrease(platform::clock::Instant at) {
  if (at == lastProgressIncrease_) return;
  lastProgressIncrease_ = at;
  emit lastProgressIncreaseChanged();
}

void ModelManager::setCompletedUpgrade(std::optional<ModelUpgrade> upgrade) {
  if (upgrade == completedUpgrade_) return;
  completedUpgrade_ = std::move(upgrade);
  emit completedUpgradeChanged();
}

void ModelManager::clearDownloadError() { setDownloadError(std::nullopt); }

// -- Lookups

CatalogueModel* ModelManager::findModel(const std::string& name) {
  for (CatalogueModel& model : models_) {
    if (model.internalName == name) return &model;
  }
  return nullptr;
}

const CatalogueModel* ModelManager::findModel(const std::string& name) const {
  for (const CatalogueModel& model : models_) {
    if (model.internalName == name) return &model;
  }
  return nullptr;
}

void ModelManager::setModelDownloaded(const std::string& name, bool downloaded) {
  if (CatalogueModel* model = findModel(name)) {
    model->isDownloaded = downloaded;
    emit modelsChanged();
  }
}

std::optional<CatalogueModel> ModelManager::selectedCatalogueModel() const {
  if (!selectedModelName_) return std::nullopt;
  const CatalogueModel* model = findModel(*selectedModelName_);
  if (!model) return std::nullopt;
  return *model;
}

std::optional<SelectedModel> ModelManager::selectedModel() const {
  const auto model = selectedCatalogueModel();
  if (!model) return std::nullopt;
  return SelectedModel{model->transcriptionModel(), model->displayName, model->friendlyName,
                       model->isDownloaded};
}

std::string ModelManager::displayName(const CatalogueModel& model) const {
  return showFriendlyNames_ ? model.friendlyName : model.displayName;
}

bool ModelManager::isModelDownloaded(const std::string& name) const {
  const CatalogueModel* model = findModel(name);
  return model && model->isDownloaded;
}

// -- Selection and upgrades

void ModelManager::selectModel(const std::string& name) {
  if (!findModel(name)) return;
  setSelectedModelName(name);
}

std::optional<ModelManager::ModelUpgrade> ModelManager::availableUpgrade() const {
  const auto selected = selectedCatalogueModel();
  if (!selected || !selected->isDownloaded) return std::nullopt;
  if (dismissedUpgrades_.contains(selected->internalName)) return std::nullopt;
  if (!selected->successor || models_.empty()) return std::nullopt;
  const CatalogueModel* candidate = findModel(*selected->successor);
  if (!candidate) return std::nullopt;
  const bool m1 = isM1FamilyMac(environment_.hardwareModelIdentifier);
  if (candidate->provider == TranscriptionProvider::larkspur &&
      candidate->internalName == largeWhisperBuild && m1) {
    return std::nullopt;
  }
  // A Whisper model is only moved off the large build that the M1 family cannot run.
  if (selected->provider == TranscriptionProvider::larkspur &&
      !(selected->internalName == largeWhisperBuild && m1)) {
    return std::nullopt;
  }
  return ModelUpgrade{*selected, *candidate};
}

QCoro::Task<void> ModelManager::applyUpgrade(ModelUpgrade upgrade) {
  const std::string target = upgrade.to.internalName;
  if (!isModelDownloaded(target)) {
    std::exception_ptr failure;
    try {
      QCoro::Task<void> download = startModelDownload(target);
      co_await std::move(download);
    } catch (...) {
      failure = std::current_exception();
    }
    // The main window shows what this throws: the words the settings and the onboarding show
    // for the same failure (which hub failed, what to check), not the transfer's technical
    // account. The manager's own refusals already read so.
    if (failure) {
      try {
        std::rethrow_exception(failure);
      } catch (const ModelManagerError&) {
        throw;
      } catch (...) {
        if (!downloadError_) throw;
        throw ModelManagerError::downloadFailed(*downloadError_);
      }
    }
  }
  if (!isModelDownloaded(target)) co_return;
  if (modelUsage_ && modelUsage_->isRecording()) co_return;
  selectModel(target);
  const auto fromEngine = upgrade.from.corvaneEngine();
  const auto toEngine = upgrade.to.corvaneEngine();
  const bool fromLive = fromEngine && fromEngine->isLive();
  const bool toLive = toEngine && toEngine->isLive();
  if (!fromLive && toLive && !defaults_.contains("typeAsYouSpeakEnabled") && settings_) {
    settings_->setTypeAsYouSpeakEnabled(true);
  }
  const CatalogueModel* old = findModel(upgrade.from.internalName);
  if (old && old->isDownloaded) setCompletedUpgrade(std::move(upgrade));
}

QCoro::Task<void> ModelManager::finishUpgrade(bool deleteOld) {
  if (!completedUpgrade_) co_return;
  const ModelUpgrade upgrade = *completedUpgrade_;
  setCompletedUpgrade(std::nullopt);
  if (!deleteOld) co_return;
  try {
    QCoro::Task<void> deletion = deleteModel(upgrade.from.internalName);
    co_await std::move(deletion);
  } catch (const std::exception&) {
    // The old model stays on disk; the user can delete it from the settings.
  }
}

void ModelManager::dismissUpgrade(const std::string& name) {
  if (!dismissedUpgrades_.insert(name).second) return;
  DefaultsArray names;
  for (const std::string& dismissed : dismissedUpgrades_) names.emplace_back(dismissed);
  defaults_.set(dismissedUpgradesKey, std::move(names));
  emit dismissedUpgradesChanged();
}

// -- Deletion

QCoro::Task<void> ModelManager::deleteModel(std::string name) {
  const CatalogueModel* found = findModel(name);
  if (!found) throw ModelManagerError::modelNotFound();
  const CatalogueModel model = *found;
  if (modelUsage_) {
    QCoro::Task<bool> loadedCheck = modelUsage_->hasLoadedModel(model.transcriptionModel());
    const bool loaded = co_await lifetime_.await(std::move(loadedCheck));
    if (loaded) {
      QCoro::Task<void> unload = modelUsage_->unloadModel();
      co_await lifetime_.await(std::move(unload));
    }
  }
  if (model.provider == TranscriptionProvider::corvane) {
    if (const auto engine = model.corvaneEngine()) {
      const fs::path models = corvaneModelsDirectory();
      fs::path folder = corvaneEngineDirectory(models, *engine);
      // Every multilingual variant and every Cohere quantisation goes with the model.
      if (engine->kind == CorvaneEngine::Kind::nemotronMultilingual) {
        folder = models / "nemotron-multilingual";
      } else if (engine->kind == CorvaneEngine::Kind::cohere) {
        folder = folder.parent_path();
      }
      if (fs::exists(folder)) fs::remove_all(folder);
    }
  } else {
    // whisperModelFolder only ever answers folders inside the Whisper models folder.
    if (const auto folder = whisperModelFolder(name); folder && fs::exists(*folder)) {
      fs::remove_all(*folder);
    }
    forgetWhisperModelPath(name);
  }
  setModelDownloaded(name, false);
  if (selectedModelName_ == name) setSelectedModelName(std::nullopt);
}

}  // namespace sayl
