#include "app/transcription/hub_model_transfers.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "app/transcription/cohere_vocabulary.h"
#include "app/transcription/model_manager_error.h"
#include "engine/asr/parakeet/asr_models.h"
#include "engine/models/download_config.h"
#include "engine/models/engine_variants.h"
#include "engine/models/file_set_download.h"
#include "engine/models/model_names.h"
#include "engine/models/model_registry.h"
#include "engine/models/repo.h"
#include "engine/models/repo_download.h"
#include "platform/async/serial_executor.h"
#include "whisper/shell/larkspur.h"

namespace sayl {

namespace fs = std::filesystem;

namespace {

bool isPlainWhisperFolderName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("/\\*?[]") == std::string::npos;
}

constexpr const char* unifiedChunkConfiguration = "70_7_7";
constexpr const char* multilingualVariantPath = "multilingual/2240ms";

// The manager may be gone by the time a transfer reports: each report travels on its own and
// the manager drops what arrives after it.
corvane::ProgressHandler scaledProgress(ModelManager& manager, double factor) {
  return [&manager, factor](const corvane::DownloadProgress& progress) {
    manager.reportScaledProgress(progress.fractionCompleted, factor);
  };
}

}  // namespace

HubModelTransfers::HubModelTransfers()
    : worker_(std::make_unique<platform::async::SerialExecutor>("ModelDownload")) {}

HubModelTransfers::~HubModelTransfers() = default;

QCoro::Task<void> HubModelTransfers::downloadCorvaneModel(CatalogueModel model,
                                                          ModelManager& manager) {
  const auto engine = model.corvaneEngine();
  if (!engine) throw ModelManagerError::modelNotFound();
  using Kind = CorvaneEngine::Kind;
  std::function<QCoro::Task<void>(std::stop_token)> attempt;
  switch (engine->kind) {
    case Kind::nemotronEnglish:
      attempt = [this, &manager](std::stop_token stop) {
        return downloadNemotronEnglish(manager, std::move(stop));
      };
      break;
    case Kind::nemotronMultilingual:
      attempt = [this, &manager](std::stop_token stop) {
        return downloadNemotronMultilingual(manager, std::move(stop));
      };
      break;
    case Kind::parakeetUnified:
      attempt = [this, &manager](std::stop_token stop) {
        return downloadParakeetUnified(manager, std::move(stop));
      };
      break;
    case Kind::cohere:
      attempt = [this, &manager](std::stop_token stop) {
        return downloadCohere(manager, std::move(stop));
      };
      break;
    case Kind::parakeetTdt:
      attempt = [this, &manager, version = engine->version](std::stop_token stop) {
        return downloadParakeetTdt(manager, version, std::move(stop));
      };
      break;
  }
  QCoro::Task<void> attempts = manager.runDownloadAttempts(std::move(attempt));
  co_await std::move(attempts);
}

QCoro::Task<void> HubModelTransfers::downloadParakeetTdt(ModelManager& manager,
                                                         AsrModelVersion version,
                                                         std::stop_token stop) {
  const fs::path folder = manager.corvaneModelsDirectory() / parakeetFolderName(version);
  // The bytes fill the bar; the download is done once the files are in. The repository
  // download reports its bytes over the first half of its fraction.
  auto job = [folder, version, progress = scaledProgress(manager, 2.0), stop] {
    corvane::AsrModels::fetchFiles(folder, version, corvane::ParakeetEncoderPrecision::int8,
                                   progress, corvane::TransferContext{stop, nullptr});
  };
  QCoro::Task<void> transfer = worker_->run(std::move(job));
  co_await std::move(transfer);
  ModelManager::excludeFromBackup(folder);
  manager.setDownloadProgress(1.0);
}

QCoro::Task<void> HubModelTransfers::downloadNemotronEnglish(ModelManager& manager,
                                                             std::stop_token stop) {
  const fs::path models = manager.corvaneModelsDirectory();
  auto job = [models, progress = scaledProgress(manager, 2.0), stop] {
    corvane::DownloadUtils::downloadRepo(corvane::Repo::nemotronStreaming1120, models, std::nullopt,
                                         {}, corvane::DownloadConfig::defaultConfig(), progress,
                                         std::nullopt, corvane::TransferContext{stop, nullptr});
  };
  QCoro::Task<void> transfer = worker_->run(std::move(job));
  co_await std::move(transfer);
  ModelManager::excludeFromBackup(
      corvaneEngineDirectory(models, CorvaneEngine::of(CorvaneEngine::Kind::nemotronEnglish)));
  manager.setDownloadProgress(1.0);
}

QCoro::Task<void> HubModelTransfers::downloadNemotronMultilingual(ModelManager& manager,
                                                                  std::stop_token stop) {
  const fs::path models = manager.corvaneModelsDirectory();
  // What an earlier attempt left in the variant folder stays: the download keeps the files that
  // match the listing and resumes the one it was fetching.
  const fs::path parent = models / corvane::folderName(corvane::Repo::nemotronMultilingual);
  auto job = [parent, progress = scaledProgress(manager, 1.0), stop] {
    corvane::DownloadUtils::downloadFiles(corvane::Repo::nemotronMultilingual,
                                          multilingualVariantPath, parent,
                                          corvane::DownloadConfig::defaultConfig(), progress, {},
                                          std::nullopt, corvane::TransferContext{stop, nullptr});
  };
  QCoro::Task<void> transfer = worker_->run(std::move(job));
  co_await std::move(transfer);
  ModelManager::excludeFromBackup(parent);
  manager.setDownloadProgress(1.0);
}

QCoro::Task<void> HubModelTransfers::downloadParakeetUnified(ModelManager& manager,
                                                             std::stop_token stop) {
  const fs::path models = manager.corvaneModelsDirectory();
  const std::set<std::string> extra{corvane::ModelNames::ParakeetUnified::streamingEncoderFile(
      corvane::UnifiedEncoderPrecision::int8, unifiedChunkConfiguration)};
  auto job = [models, extra, progress = scaledProgress(manager, 2.0), stop] {
    corvane::DownloadUtils::downloadRepo(corvane::Repo::parakeetUnified, models, std::nullopt,
                                         extra, corvane::DownloadConfig::defaultConfig(), progress,
                                         std::nullopt, corvane::TransferContext{stop, nullptr});
  };
  QCoro::Task<void> transfer = worker_->run(std::move(job));
  co_await std::move(transfer);
  ModelManager::excludeFromBackup(
      corvaneEngineDirectory(models, CorvaneEngine::of(CorvaneEngine::Kind::parakeetUnified)));
  manager.setDownloadProgress(1.0);
}

QCoro::Task<void> HubModelTransfers::downloadCohere(ModelManager& manager, std::stop_token stop) {
  const fs::path modelFolder = corvaneEngineDirectory(
      manager.corvaneModelsDirectory(), CorvaneEngine::of(CorvaneEngine::Kind::cohere));
  corvane::DownloadUtils::ExcludeRule skip = [](const std::string& path) {
    return skipsCohereFile(path);
  };
  auto job = [parent = modelFolder.parent_path(), skip, progress = scaledProgress(manager, 1.0),
              stop] {
    corvane::DownloadUtils::downloadFiles(corvane::Repo::cohereTranscribeCoreml, "q8", parent,
                                          corvane::DownloadConfig::defaultConfig(), progress, skip,
                                          std::nullopt, corvane::TransferContext{stop, nullptr});
  };
  QCoro::Task<void> transfer = worker_->run(std::move(job));
  co_await std::move(transfer);
  QCoro::Task<void> vocabulary = manager.installCohereVocabulary(stop);
  co_await std::move(vocabulary);
}

fs::path fetchWhisperModelFolder(const std::string& name, const fs::path& downloadBase,
                                 const std::function<void(double)>& progress,
                                 std::stop_token stop) {
  // A catalogue name becomes part of a hub search pattern and of local paths: only a plain
  // folder name may do either.
  if (!isPlainWhisperFolderName(name)) {
    throw ModelManagerError::downloadFailed("Unknown Whisper variant " + name);
  }
  return larkspur::Larkspur::download(name, downloadBase, false,
                                      std::string(whisperModelRepository), std::nullopt,
                                      corvane::ModelRegistry::baseURL(), progress, std::move(stop));
}

QCoro::Task<void> HubModelTransfers::downloadWhisperModel(CatalogueModel model,
                                                          ModelManager& manager,
                                                          std::stop_token stop) {
  // A later attempt starts here again, and never takes the bar back from where an earlier one
  // left it.
  manager.setDownloadProgress(
      std::max(manager.downloadProgress(), ModelManager::whisperDownloadStart));
  auto progress = [&manager](double fraction) { manager.reportWhisperProgress(fraction); };
  auto job = [variant = model.internalName, base = manager.larkspurModelsDirectory(), progress,
              stop] { return fetchWhisperModelFolder(variant, base, progress, stop); };
  QCoro::Task<fs::path> transfer = worker_->run(std::move(job));
  const fs::path folder = co_await std::move(transfer);

  const auto variant = whisperVariant(model.internalName);
  if (!variant) {
    throw ModelManagerError::downloadFailed("Unknown Whisper variant " + model.internalName);
  }
  QCoro::Task<void> tokenizer = manager.downloadTokenizer(*variant, folder);
  co_await std::move(tokenizer);
  manager.recordWhisperModelPath(folder, model.internalName);
  ModelManager::excludeFromBackup(folder);
  manager.setDownloadProgress(1.0);
}

}  // namespace sayl
