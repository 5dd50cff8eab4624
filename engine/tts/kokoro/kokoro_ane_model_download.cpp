#include "engine/foundation/app_logger.h"
#include "engine/models/download_config.h"
#include "engine/models/hub_file_download.h"
#include "engine/models/model_cache.h"
#include "engine/models/repo.h"
#include "engine/models/repo_download.h"
#include "engine/tts/frontend/tts_cache_directory.h"
#include "engine/tts/kokoro/kokoro_ane_constants.h"
#include "engine/tts/kokoro/kokoro_ane_folder_guard.h"
#include "engine/tts/kokoro/kokoro_ane_model_cache_migration.h"
#include "engine/tts/kokoro/kokoro_ane_resource_downloader.h"

namespace corvane::KokoroAneResourceDownloader {
namespace {

namespace fs = std::filesystem;

}  // namespace

const AppLogger& logger() {
  static const AppLogger downloaderLogger("KokoroAneResourceDownloader");
  return downloaderLogger;
}

fs::path modelsRoot(const std::optional<fs::path>& directory) {
  if (directory) return *directory;
  return TtsCacheDirectory::baseDirectory() / std::string(modelsFolderName);
}

fs::path repositoryFolder(KokoroAneVariant variant, const std::optional<fs::path>& directory) {
  return modelsRoot(directory) / std::string(folderName(KokoroAneVariants::repo(variant)));
}

ModelNames::NameSet requiredModelFiles(KokoroAneVariant variant) {
  return ModelNames::requiredModelNames(KokoroAneVariants::repo(variant), std::nullopt);
}

fs::path ensureModels(KokoroAneVariant variant, const std::optional<fs::path>& directory,
                      const ProgressHandler& progressHandler) {
  const fs::path root = modelsRoot(directory);
  const Repo repo = KokoroAneVariants::repo(variant);
  const fs::path folder = root / std::string(folderName(repo));
  const std::string raw(KokoroAneVariants::rawValue(variant));

  const KokoroAneFolderGuard guard(folder);
  KokoroAneModelCacheMigrationCoordinator::shared().migrateIfNeeded(repo, root, folder,
                                                                    progressHandler);
  // A bundle an interrupted download left behind exists without being whole: the model layer's
  // completeness rule decides, and the download resumes what is missing.
  if (DownloadUtils::missingOrIncompleteModels(folder, requiredModelFiles(variant)).empty()) {
    logger().info("Kokoro models (" + raw + ") found in cache at " + folder.string());
    return folder;
  }
  logger().info("Downloading Kokoro models (" + raw + ") from HuggingFace...");
  DownloadUtils::downloadRepo(repo, root, std::nullopt, {}, DownloadConfig::defaultConfig(),
                              progressHandler);
  return folder;
}

fs::path ensureRepositoryAsset(const std::string& path, const fs::path& destination,
                               const DownloadUtils::ContentCheck& check) {
  DownloadUtils::HubFile file;
  file.source.repoId = std::string(KokoroAneConstants::repoId);
  file.path = path;
  file.destination = destination;
  file.check = check;
  return DownloadUtils::ensureHubFile(file);
}

}  // namespace corvane::KokoroAneResourceDownloader
