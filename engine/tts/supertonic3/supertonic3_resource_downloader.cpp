#include "engine/tts/supertonic3/supertonic3_resource_downloader.h"

#include <exception>

#include "engine/foundation/app_logger.h"
#include "engine/models/download_config.h"
#include "engine/models/file_set_download.h"
#include "engine/models/model_cache.h"
#include "engine/models/model_names.h"
#include "engine/models/repo.h"
#include "engine/models/repo_download.h"
#include "engine/models/retry_policy.h"
#include "engine/tts/frontend/tts_cache_directory.h"
#include "engine/tts/supertonic3/supertonic3_error.h"

namespace corvane::Supertonic3ResourceDownloader {

namespace {

namespace fs = std::filesystem;

const AppLogger& supertonic3DownloaderLogger() {
  static const AppLogger logger("Supertonic3ResourceDownloader");
  return logger;
}

fs::path supertonic3Folder(const std::optional<fs::path>& directory) {
  const fs::path base = directory ? *directory : defaultModelsDirectory();
  return base / std::string(folderName(Repo::supertonic3));
}

// A stop request is the caller's, not a failed download: it goes on as it came.
template <typename Download>
void runDownload(Download&& download, const std::string& prefix) {
  try {
    download();
  } catch (const std::exception& error) {
    if (RetryPolicy::isCancellation(std::current_exception())) throw;
    throw Supertonic3Error::downloadFailed(prefix + error.what());
  }
}

}  // namespace

fs::path defaultModelsDirectory() {
  const fs::path folder = TtsCacheDirectory::baseDirectory() / "Models";
  if (!fs::exists(fs::symlink_status(folder))) fs::create_directories(folder);
  return folder;
}

fs::path ensureAssets(const std::optional<fs::path>& directory,
                      const std::optional<std::string>& variant,
                      const ProgressHandler& progressHandler) {
  const fs::path folder = supertonic3Folder(directory);
  // A folder an interrupted download left behind holds the names but not the whole models.
  if (DownloadUtils::missingOrIncompleteModels(folder,
                                               ModelNames::Supertonic3::requiredModels(variant))
          .empty()) {
    supertonic3DownloaderLogger().info("Supertonic-3 assets found in cache at " + folder.string());
    return folder;
  }
  supertonic3DownloaderLogger().info("Downloading Supertonic-3 CoreML assets from HuggingFace…");
  runDownload(
      [&] {
        DownloadUtils::downloadRepo(Repo::supertonic3, folder.parent_path(), variant, {},
                                    DownloadConfig::defaultConfig(), progressHandler);
      },
      "");
  return folder;
}

fs::path ensureVoice(Supertonic3Voice voice, const std::optional<fs::path>& directory,
                     const ProgressHandler& progressHandler) {
  const fs::path folder = supertonic3Folder(directory);
  const std::string stem(Supertonic3Voices::rawValue(voice));
  const std::string remotePath = Supertonic3Voices::stylePath(voice);
  const fs::path file = folder / remotePath;
  if (fs::exists(file)) {
    supertonic3DownloaderLogger().info("Supertonic-3 voice " + stem + " found in cache");
    return file;
  }
  supertonic3DownloaderLogger().info("Downloading Supertonic-3 voice " + stem +
                                     " from HuggingFace…");
  runDownload(
      [&] {
        DownloadUtils::downloadFiles(Repo::supertonic3, "voice_styles", folder,
                                     DownloadConfig::defaultConfig(), progressHandler,
                                     [&](const std::string& path) { return path != remotePath; });
      },
      "voice " + stem + ": ");
  if (!fs::exists(file)) {
    throw Supertonic3Error::downloadFailed("voice " + stem + " missing after download");
  }
  return file;
}

Supertonic3VoiceStyle loadVoiceStyle(Supertonic3Voice voice,
                                     const std::optional<fs::path>& directory,
                                     const ProgressHandler& progressHandler) {
  return Supertonic3VoiceStyle::load(ensureVoice(voice, directory, progressHandler));
}

}  // namespace corvane::Supertonic3ResourceDownloader
