#include <exception>
#include <fstream>

#include "engine/foundation/app_logger.h"
#include "engine/models/asset_downloader.h"
#include "engine/models/download_config.h"
#include "engine/models/download_error.h"
#include "engine/models/hub_request.h"
#include "engine/models/model_registry.h"
#include "engine/models/repo.h"
#include "engine/models/repo_download.h"
#include "engine/tts/frontend/tts_cache_directory.h"
#include "engine/tts/kokoro/kokoro_ane_constants.h"
#include "engine/tts/kokoro/kokoro_ane_folder_guard.h"
#include "engine/tts/kokoro/kokoro_ane_model_cache_migration.h"
#include "engine/tts/kokoro/kokoro_ane_resource_downloader.h"
#include "platform/files/atomic_file.h"

namespace corvane::KokoroAneResourceDownloader {
namespace {

namespace fs = std::filesystem;

// An error page or an empty answer served with a success status would otherwise sit in the
// cache for good: a present file is never fetched again.
void refuseUnusableKokoroBody(std::string_view head, std::uintmax_t size,
                              const std::string& description) {
  if (size == 0) throw DownloadError::invalidArtifact(description, "empty file");
  if (DownloadUtils::looksLikeHTML(head)) {
    throw DownloadError::invalidArtifact(description, "response body begins with HTML markup");
  }
}

std::string fileHead(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  std::string head(512, '\0');
  stream.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(stream.gcount()));
  return head;
}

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
  bool complete = true;
  for (const auto& name : requiredModelFiles(variant)) {
    std::error_code error;
    if (!fs::exists(folder / name, error)) {
      complete = false;
      break;
    }
  }
  if (complete) {
    logger().info("Kokoro models (" + raw + ") found in cache at " + folder.string());
    return folder;
  }
  logger().info("Downloading Kokoro models (" + raw + ") from HuggingFace...");
  DownloadUtils::downloadRepo(repo, root, std::nullopt, {}, DownloadConfig::defaultConfig(),
                              progressHandler);
  return folder;
}

std::string fileURL(std::string_view path) {
  return ModelRegistry::resolveFileURL(KokoroAneConstants::repoId, path, "main");
}

void directFetch(const std::string& description, const std::string& url,
                 const fs::path& destination) {
  const std::string body =
      AssetDownloader::fetchData(url, description, DownloadUtils::sharedSession(), logger());
  refuseUnusableKokoroBody(std::string_view(body).substr(0, 512), body.size(), description);
  platform::files::writeFileAtomically(destination, body);
  logger().info("Cached " + destination.filename().string() + " (" +
                std::to_string(body.size() / 1024) + " KB)");
}

void downloadAsset(const std::string& description, const std::string& url,
                   const fs::path& destination, bool asFile) {
  using AssetDownloader::TransferMode;
  const TransferMode mode =
      asFile ? TransferMode::file([&description](const fs::path& temporary, const fs::path& to) {
        refuseUnusableKokoroBody(fileHead(temporary), fs::file_size(temporary), description);
        AssetDownloader::moveItemReplacingExisting(temporary, to);
      })
             : TransferMode::data([&description](const std::string& body, const fs::path& to) {
                 refuseUnusableKokoroBody(std::string_view(body).substr(0, 512), body.size(),
                                          description);
                 AssetDownloader::writeDataAtomically(body, to);
               });
  AssetDownloader::download({description, url, destination, true, mode},
                            DownloadUtils::sharedSession(), logger());
}

}  // namespace corvane::KokoroAneResourceDownloader
