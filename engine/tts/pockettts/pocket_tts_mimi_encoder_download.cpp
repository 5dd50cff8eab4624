#include <exception>

#include "engine/foundation/app_logger.h"
#include "engine/models/download_config.h"
#include "engine/models/download_error.h"
#include "engine/models/file_set_download.h"
#include "engine/models/model_cache.h"
#include "engine/models/repo.h"
#include "engine/models/retry_policy.h"
#include "engine/tts/pockettts/pocket_tts_error.h"
#include "engine/tts/pockettts/pocket_tts_resource_downloader.h"

namespace corvane::PocketTtsResourceDownloader {

namespace fs = std::filesystem;

namespace {

bool isComplete(const fs::path& repository, const std::string& relativePath) {
  return DownloadUtils::missingOrIncompleteModels(repository, {relativePath}).empty();
}

void download(const std::string& relativePath, const fs::path& repository,
              const std::stop_token& stop) {
  DownloadUtils::downloadFiles(Repo::pocketTts, relativePath, repository,
                               DownloadConfig::defaultConfig(), {}, {}, std::nullopt,
                               TransferContext{stop});
}

}  // namespace

fs::path ensureMimiEncoder(const std::optional<fs::path>& directory, std::stop_token stop) {
  const fs::path repository = repositoryFolder(directory);
  const std::string name(ModelNames::PocketTTS::mimiEncoderV2File);
  // A folder an interrupted download left behind is not an encoder: it is resumed, not loaded.
  if (isComplete(repository, name)) {
    logger().info("Mimi encoder found in cache");
    return repository / name;
  }
  fs::create_directories(repository);
  logger().info("Downloading Mimi encoder for voice cloning...");
  download(name, repository, stop);
  if (isComplete(repository, name)) return repository / name;
  throw PocketTTSError::downloadFailed("Failed to download Mimi encoder model");
}

std::optional<fs::path> ensurePackMimiEncoder(PocketTtsLanguage language,
                                              const std::optional<fs::path>& directory,
                                              std::stop_token stop) {
  const std::string folderName(rawValue(language));
  try {
    const fs::path repository = repositoryFolder(directory);
    const std::string relativePath =
        repositoryPath(language) + "/" + std::string(ModelNames::PocketTTS::mimiEncoderV3File);
    const fs::path encoder = repository / relativePath;
    if (isComplete(repository, relativePath)) return encoder;
    fs::create_directories(repository);
    logger().info("Downloading per-language Mimi encoder for " + folderName + " voice cloning...");
    download(relativePath, repository, stop);
    if (isComplete(repository, relativePath)) return encoder;
    logger().warning("Per-language Mimi encoder bundle for " + folderName +
                     " is corrupt after resume; clearing and re-downloading once...");
    std::error_code ignored;
    fs::remove_all(encoder, ignored);
    download(relativePath, repository, stop);
    if (isComplete(repository, relativePath)) return encoder;
    logger().warning("Per-language Mimi encoder unavailable or incomplete for " + folderName +
                     "; falling back to the shared encoder + reprojection (#793).");
    return std::nullopt;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (RetryPolicy::isCancellation(error)) throw;
    logger().warning("Failed to fetch per-language Mimi encoder for " + folderName + ": " +
                     localizedDescription(error) +
                     ". Falling back to the shared encoder + reprojection (#793).");
    return std::nullopt;
  }
}

}  // namespace corvane::PocketTtsResourceDownloader
