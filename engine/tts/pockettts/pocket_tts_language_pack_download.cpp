#include <exception>
#include <string_view>
#include <vector>

#include "engine/foundation/app_logger.h"
#include "engine/models/download_config.h"
#include "engine/models/download_error.h"
#include "engine/models/file_set_download.h"
#include "engine/models/model_cache.h"
#include "engine/models/repo.h"
#include "engine/tts/frontend/tts_cache_directory.h"
#include "engine/tts/pockettts/pocket_tts_asset_backfills.h"
#include "engine/tts/pockettts/pocket_tts_constants.h"
#include "engine/tts/pockettts/pocket_tts_error.h"
#include "engine/tts/pockettts/pocket_tts_resource_downloader.h"
#include "platform/files/path_exists.h"

namespace corvane::PocketTtsResourceDownloader {

namespace fs = std::filesystem;

namespace {

bool isTwentyFourLayerPack(PocketTtsLanguage language) { return layerCount(language) == 24; }

// Caches of older releases may still hold the other precision's step model.
void removeUnusedVariants(const fs::path& languageRoot, PocketTtsPrecision precision) {
  const std::string name(precision == PocketTtsPrecision::fp16
                             ? ModelNames::PocketTTS::flowlmStepV2File
                             : ModelNames::PocketTTS::flowlmStepFile);
  const fs::path unused = languageRoot / name;
  if (!platform::files::pathExists(unused)) return;
  std::error_code error;
  fs::remove_all(unused, error);
  if (error) {
    logger().warning("Failed to remove unused PocketTTS variant " + name + ": " + error.message());
  } else {
    logger().info("Removed unused PocketTTS variant on disk: " + name);
  }
}

std::vector<std::string_view> pathPieces(std::string_view path) {
  std::vector<std::string_view> pieces;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const auto piece = path.substr(0, slash);
    if (!piece.empty()) pieces.push_back(piece);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return pieces;
}

}  // namespace

const AppLogger& logger() {
  static const AppLogger downloaderLogger("PocketTtsResourceDownloader");
  return downloaderLogger;
}

fs::path repositoryFolder(const std::optional<fs::path>& directory) {
  const fs::path base = directory ? *directory : TtsCacheDirectory::baseDirectory();
  return base / std::string(PocketTtsConstants::modelsDirectoryName) /
         std::string(folderName(Repo::pocketTts));
}

fs::path languageFolder(PocketTtsLanguage language, const std::optional<fs::path>& directory) {
  return repositoryFolder(directory) / repositoryPath(language);
}

bool shouldSkipRemotePath(const std::string& path, const ModelNames::NameSet& requiredModels) {
  const std::string_view text(path);
  const auto slash = text.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? text : text.substr(slash + 1);
  if (last == ".DS_Store" || last == "verify.wav") return true;
  if (last.ends_with(".mlpackage") || text.find(".mlpackage/") != std::string_view::npos) {
    return true;
  }
  const auto pieces = pathPieces(text);
  for (const auto piece : pieces) {
    if (piece.ends_with(".mlmodelc")) {
      if (!requiredModels.contains(std::string(piece))) return true;
      break;
    }
  }
  for (const auto piece : pieces) {
    if (piece == "constants") return true;
  }
  return false;
}

fs::path ensureModels(PocketTtsLanguage language, const std::optional<fs::path>& directory,
                      PocketTtsPrecision precision, PocketTtsModelPlacement placement,
                      const ProgressHandler& progressHandler, std::stop_token stop) {
  const fs::path repository = repositoryFolder(directory);
  const std::string packPath = repositoryPath(language);
  const fs::path languageRoot = repository / packPath;
  const std::string folderName(rawValue(language));
  const std::string precisionName(description(precision));
  const auto required = ModelNames::PocketTTS::requiredModels(precision, placement);

  // A model folder left by an interrupted download exists without being loadable; testing for
  // existence alone would keep it in place for good.
  if (DownloadUtils::missingOrIncompleteModels(languageRoot, required).empty()) {
    logger().info("PocketTTS " + folderName + " (" + precisionName + ") models found in cache");
    removeUnusedVariants(languageRoot, precision);
    try {
      backfillBosBeforeVoice(languageRoot, language, stop);
    } catch (...) {
      logger().warning("Failed to backfill bos_before_voice.bin for " + folderName + ": " +
                       localizedDescription(std::current_exception()) +
                       ". Cloned-voice v1 prefill will fail until this file is available; "
                       "shipped snapshot voices are unaffected.");
    }
    if (isTwentyFourLayerPack(language)) {
      backfillSpeakerProjWeight(languageRoot, language, stop);
      ensureEncoderRecoverPinv(repository, stop);
    }
    return languageRoot;
  }

  logger().info("Downloading PocketTTS " + folderName + " (" + precisionName +
                ") language pack from HuggingFace (" + packPath + ")...");
  DownloadUtils::downloadFiles(
      Repo::pocketTts, packPath, repository, DownloadConfig::defaultConfig(), progressHandler,
      [&required](const std::string& path) { return shouldSkipRemotePath(path, required); },
      std::nullopt, TransferContext{stop});
  removeUnusedVariants(languageRoot, precision);
  const std::string stateFile(ModelNames::PocketTTS::pocketStateFile);
  if (placement == PocketTtsModelPlacement::aneState &&
      !platform::files::pathExists(languageRoot / stateFile)) {
    throw PocketTTSError::modelNotFound(
        stateFile +
        " is required for the `.aneState` placement but is not published upstream. Install the "
        "Trial 23 multifunction artifact (pocket_flowlm_mf_state.mlmodelc) at " +
        (languageRoot / stateFile).string() + ".");
  }
  if (isTwentyFourLayerPack(language)) ensureEncoderRecoverPinv(repository, stop);
  return languageRoot;
}

}  // namespace corvane::PocketTtsResourceDownloader
