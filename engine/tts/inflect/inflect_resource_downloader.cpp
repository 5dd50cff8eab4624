#include "engine/tts/inflect/inflect_resource_downloader.h"

#include <exception>
#include <string>

#include "engine/foundation/app_logger.h"
#include "engine/models/download_config.h"
#include "engine/models/model_cache.h"
#include "engine/models/model_names.h"
#include "engine/models/repo.h"
#include "engine/models/repo_download.h"
#include "engine/models/retry_policy.h"
#include "engine/tts/frontend/tts_cache_directory.h"
#include "engine/tts/inflect/inflect_error.h"

namespace corvane::InflectResourceDownloader {

namespace fs = std::filesystem;

namespace {

const AppLogger& downloaderLogger() {
  static const AppLogger logger("InflectResourceDownloader");
  return logger;
}

Repo repoOf(InflectVariant variant) {
  return variant == InflectVariant::micro ? Repo::inflectMicro : Repo::inflectNano;
}

}  // namespace

fs::path defaultModelsDirectory() {
  const fs::path folder = TtsCacheDirectory::baseDirectory() / "Models";
  if (!fs::exists(fs::symlink_status(folder))) fs::create_directories(folder);
  return folder;
}

fs::path ensureModels(InflectVariant variant, const std::optional<fs::path>& directory,
                      const ProgressHandler& progressHandler, const TransferContext& context) {
  const fs::path base = directory ? *directory : defaultModelsDirectory();
  const Repo repo = repoOf(variant);
  const fs::path folder = base / std::string(folderName(repo));
  const std::string name(rawValue(variant));
  // A model folder is there only when it is whole: the name alone may be what an interrupted
  // download left, and such a folder would fail to load for ever.
  if (DownloadUtils::missingOrIncompleteModels(folder, ModelNames::Inflect::requiredModels())
          .empty()) {
    downloaderLogger().info("Inflect " + name + " models found in cache at " + folder.string());
    return folder;
  }
  downloaderLogger().info("Downloading Inflect " + name + " CoreML models from HuggingFace\u2026");
  try {
    DownloadUtils::downloadRepo(repo, base, std::nullopt, {}, DownloadConfig::defaultConfig(),
                                progressHandler, std::nullopt, context);
  } catch (const std::exception& error) {
    // A stop request is the caller's, not a failed download.
    if (RetryPolicy::isCancellation(std::current_exception())) throw;
    throw InflectError::downloadFailed(error.what());
  }
  return folder;
}

}  // namespace corvane::InflectResourceDownloader
