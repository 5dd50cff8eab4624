#include "engine/tts/styletts2/styletts2_resource_downloader.h"

#include <exception>
#include <string>

#include "engine/foundation/app_logger.h"
#include "engine/models/download_config.h"
#include "engine/models/hub_file_download.h"
#include "engine/models/hub_request.h"
#include "engine/models/model_cache.h"
#include "engine/models/model_names.h"
#include "engine/models/model_registry.h"
#include "engine/models/repo.h"
#include "engine/models/repo_download.h"
#include "engine/models/retry_policy.h"
#include "engine/tts/frontend/tts_cache_directory.h"
#include "engine/tts/styletts2/styletts2_error.h"
#include "platform/text/number_text.h"

namespace corvane::StyleTTS2ResourceDownloader {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLexiconFile = "us_lexicon_cache.json";

const AppLogger& styleTTS2DownloaderLogger() {
  static const AppLogger logger("StyleTTS2ResourceDownloader");
  return logger;
}

// A stop request is the caller's, not a failed download: it goes on as it came.
template <typename Download>
void runStyleTTS2Download(Download&& download, const std::string& prefix) {
  try {
    download();
  } catch (const std::exception& error) {
    if (RetryPolicy::isCancellation(std::current_exception())) throw;
    throw StyleTTS2Error::downloadFailed(prefix + error.what());
  }
}

// Compiled models must be whole: a folder an interrupted download left behind holds the name
// but not the model, and would fail to load for ever.
bool complete(const fs::path& folder, const ModelNames::NameSet& names) {
  return DownloadUtils::missingOrIncompleteModels(folder, names).empty();
}

}  // namespace

fs::path defaultModelsDirectory() {
  const fs::path folder = TtsCacheDirectory::baseDirectory() / "Models";
  if (!fs::exists(fs::symlink_status(folder))) fs::create_directories(folder);
  return folder;
}

fs::path ensureModels(const std::optional<fs::path>& directory,
                      const ProgressHandler& progressHandler) {
  const fs::path base = directory ? *directory : defaultModelsDirectory();
  const fs::path folder = base / std::string(folderName(Repo::styletts2));
  if (complete(folder, ModelNames::StyleTTS2::requiredModels())) {
    styleTTS2DownloaderLogger().info("StyleTTS2 default models found in cache at " +
                                     folder.string());
    return folder;
  }
  styleTTS2DownloaderLogger().info(
      "Downloading StyleTTS2 LibriTTS models (iteration_3) from HuggingFace…");
  runStyleTTS2Download(
      [&] {
        DownloadUtils::downloadRepo(Repo::styletts2, base, std::nullopt, {},
                                    DownloadConfig::defaultConfig(), progressHandler);
      },
      "");
  return folder;
}

void ensureBucket(int bucketLength, const fs::path& repositoryDirectory) {
  const ModelNames::NameSet files = ModelNames::StyleTTS2::bucketModels(bucketLength);
  if (files.empty()) throw StyleTTS2Error::noBucketAvailable(bucketLength);
  const auto missing = DownloadUtils::missingOrIncompleteModels(repositoryDirectory, files);
  if (missing.empty()) return;
  const std::string length = platform::text::integerText(bucketLength);
  styleTTS2DownloaderLogger().info(
      "Fetching StyleTTS2 bucket T=" + length + " (" +
      platform::text::integerText(static_cast<std::int64_t>(missing.size())) + " bundles)");
  // The repository download writes below the base the folder name it knows, which may have
  // more than one component.
  const fs::path localFolder(std::string(folderName(Repo::styletts2)));
  fs::path base = repositoryDirectory;
  for (auto component = localFolder.begin(); component != localFolder.end(); ++component) {
    base = base.parent_path();
  }
  runStyleTTS2Download(
      [&] {
        DownloadUtils::downloadRepo(Repo::styletts2, base, "t" + length, {},
                                    DownloadConfig::defaultConfig(), {});
      },
      "bucket T=" + length + " \u2014 ");
}

void ensureG2PAssets(const std::optional<fs::path>& directory,
                     const ProgressHandler& progressHandler) {
  const fs::path base = directory ? *directory : defaultModelsDirectory();
  const fs::path folder = base / std::string(folderName(Repo::kokoro));
  if (complete(folder, ModelNames::G2P::requiredModels())) return;
  styleTTS2DownloaderLogger().info(
      "Downloading kokoro G2P CoreML assets (g2p-only variant) from HuggingFace…");
  runStyleTTS2Download(
      [&] {
        DownloadUtils::downloadRepo(Repo::kokoro, base, "g2p-only", {},
                                    DownloadConfig::defaultConfig(), progressHandler);
      },
      "kokoro G2P assets: ");
}

fs::path ensureLexiconCache() {
  const fs::path folder = defaultModelsDirectory() / std::string(folderName(Repo::kokoro));
  // Always "main": the lexicon is one file that no revision pins. A copy that is no JSON object
  // (an error page, a cut or corrupted body) is fetched again.
  DownloadUtils::HubFile lexicon;
  lexicon.source.repoId = repoId(Repo::kokoro);
  lexicon.path = std::string(kLexiconFile);
  lexicon.destination = folder / std::string(kLexiconFile);
  lexicon.check = DownloadUtils::requireJsonObject;
  std::error_code error;
  const bool present = fs::exists(lexicon.destination, error);
  try {
    runStyleTTS2Download([&] { DownloadUtils::ensureHubFile(lexicon); },
                         std::string(kLexiconFile) + ": ");
  } catch (const StyleTTS2Error& failure) {
    // A copy that cannot be mended now still leaves the engine speaking: its loader finds it
    // unreadable and hands every word to the G2P model, as without a lexicon.
    if (!present) throw;
    styleTTS2DownloaderLogger().warning(std::string("Could not replace the unusable ") +
                                        std::string(kLexiconFile) + " (" + failure.what() + ")");
  }
  return folder;
}

}  // namespace corvane::StyleTTS2ResourceDownloader
