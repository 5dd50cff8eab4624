#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <exception>
#include <vector>

#include "engine/foundation/app_logger.h"
#include "engine/models/download_config.h"
#include "engine/models/download_error.h"
#include "engine/models/file_set_download.h"
#include "engine/models/hub_file_download.h"
#include "engine/models/model_cache.h"
#include "engine/models/repo.h"
#include "engine/models/repo_download.h"
#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "engine/tts/kokoro/kokoro_ane_resource_downloader.h"
#include "engine/tts/kokoro/kokoro_ane_voice_pack.h"
#include "platform/files/atomic_file.h"
#include "platform/files/read_file.h"
#include "platform/text/number_text.h"

namespace corvane::KokoroAneResourceDownloader {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kEnglishLexiconFile = "us_lexicon_cache.json";

fs::path sharedKokoroFolder(const std::optional<fs::path>& directory) {
  return modelsRoot(directory) / std::string(folderName(Repo::kokoro));
}

bool kokoroPathExists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

bool usesVoicesFolder(KokoroAneVariant variant) {
  return variant == KokoroAneVariant::mandarin || variant == KokoroAneVariant::japanese;
}

void requireVoicePackSize(const fs::path& file) {
  std::error_code error;
  if (fs::file_size(file, error) != voicePackByteCount) {
    throw DownloadError::invalidArtifact(
        file.filename().string(),
        "a voice pack holds " + std::to_string(voicePackByteCount) + " bytes");
  }
}

// The voice in one form at `destination`, or nothing for any failure: the caller tries the
// next form.
std::optional<fs::path> fetchVoiceFile(const std::string& path, const std::string& repositoryId,
                                       const fs::path& destination,
                                       const DownloadUtils::ContentCheck& check) {
  try {
    DownloadUtils::HubFile file;
    file.source.repoId = repositoryId;
    file.path = path;
    file.destination = destination;
    file.check = check;
    return DownloadUtils::ensureHubFile(file);
  } catch (const std::exception& error) {
    logger().debug("Voice file " + path + " unavailable: " + error.what());
    return std::nullopt;
  }
}

}  // namespace

std::optional<fs::path> ensureEnglishLexicon(const std::optional<fs::path>& directory) {
  try {
    const fs::path folder = sharedKokoroFolder(directory);
    fs::create_directories(folder);
    return ensureRepositoryAsset(std::string(kEnglishLexiconFile),
                                 folder / std::string(kEnglishLexiconFile),
                                 DownloadUtils::requireJsonObject);
  } catch (const std::exception& error) {
    logger().warning(std::string("English lexicon cache unavailable (") + error.what() +
                     ") \u2014 falling back to BART G2P only");
    return std::nullopt;
  }
}

fs::path ensureRepositoryFile(std::string_view name, const std::optional<fs::path>& directory) {
  const fs::path folder = sharedKokoroFolder(directory);
  fs::create_directories(folder);
  return ensureRepositoryAsset(std::string(name), folder / std::string(name),
                               DownloadUtils::requireJsonObject);
}

void ensureSharedG2PAssets(const std::optional<fs::path>& directory,
                           const ProgressHandler& progressHandler) {
  const fs::path root = modelsRoot(directory);
  const fs::path folder = root / std::string(folderName(Repo::kokoro));
  const auto& names = ModelNames::G2P::requiredModels();
  const bool complete = std::all_of(names.begin(), names.end(), [&](const std::string& name) {
    return kokoroPathExists(folder / name);
  });
  if (complete) return;
  logger().info("Downloading shared kokoro G2P assets from HuggingFace...");
  DownloadUtils::downloadRepo(Repo::kokoro, root, "g2p-only", {}, DownloadConfig::defaultConfig(),
                              progressHandler);
}

void ensureG2PAssets(const std::optional<fs::path>& directory,
                     const ProgressHandler& progressHandler) {
  ensureSharedG2PAssets(directory, progressHandler);
}

void ensureMultilingualG2PModels(const std::optional<fs::path>& directory,
                                 const ProgressHandler& progressHandler) {
  const fs::path folder = sharedKokoroFolder(directory);
  const auto& names = ModelNames::MultilingualG2P::requiredModels();
  std::vector<std::string> bundles(names.begin(), names.end());
  std::sort(bundles.begin(), bundles.end());
  for (const auto& bundle : bundles) {
    if (DownloadUtils::missingOrIncompleteModels(folder, {bundle}).empty()) continue;
    logger().info("Downloading " + bundle + " from HuggingFace...");
    DownloadUtils::downloadFiles(Repo::kokoro, bundle, folder, DownloadConfig::defaultConfig(),
                                 progressHandler);
  }
}

void ensureMultilingualG2PAssets(const std::optional<fs::path>& directory,
                                 const ProgressHandler& progressHandler) {
  ensureMultilingualG2PModels(directory, progressHandler);
}

std::string sanitizedVoiceName(std::string_view voice) {
  std::string kept;
  std::int32_t offset = 0;
  const auto length = static_cast<std::int32_t>(voice.size());
  while (offset < length) {
    const std::int32_t start = offset;
    UChar32 scalar = 0;
    U8_NEXT(voice.data(), offset, length, scalar);
    if (scalar < 0) continue;
    const bool letterOrNumber = (U_GET_GC_MASK(scalar) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
    if (letterOrNumber || scalar == '_') kept.append(voice.substr(start, offset - start));
  }
  return kept;
}

fs::path ensureVoicePack(std::string_view voice, const fs::path& repositoryFolder,
                         KokoroAneVariant variant) {
  const std::string sanitized = sanitizedVoiceName(voice);
  if (sanitized.empty()) {
    throw KokoroAneError::downloadFailed("Invalid voice name: " + std::string(voice));
  }
  const std::string fileName = sanitized + ".bin";
  const std::string relative = usesVoicesFolder(variant) ? "voices/" + fileName : fileName;
  const fs::path local = repositoryFolder / relative;
  std::error_code error;
  if (fs::is_regular_file(local, error) && fs::file_size(local, error) == voicePackByteCount) {
    return local;
  }
  fs::create_directories(local.parent_path());
  logger().info("Downloading voice pack '" + sanitized + "' (" +
                std::string(KokoroAneVariants::rawValue(variant)) + ") from HuggingFace...");

  const Repo repo = KokoroAneVariants::repo(variant);
  const auto sub = subPath(repo);
  const std::string remote = sub ? std::string(*sub) + "/" + relative : relative;
  if (fetchVoiceFile(remote, repoId(repo), local, requireVoicePackSize)) {
    logger().info("Downloaded voice pack '" + sanitized + "' (" +
                  platform::text::integerText(voicePackByteCount / 1024) + " KB)");
    return local;
  }
  if (!usesVoicesFolder(variant)) {
    const std::string jsonPath = "voices/" + sanitized + ".json";
    const fs::path jsonFile = repositoryFolder / jsonPath;
    const auto json = fetchVoiceFile(jsonPath, repoId(repo), jsonFile, [](const fs::path& file) {
      KokoroAneVoicePack::parseJSON(platform::files::readWholeFile(file).value_or(""));
    });
    if (json) {
      const auto text = platform::files::readWholeFile(*json);
      const KokoroAneVoicePack pack = KokoroAneVoicePack::parseJSON(text.value_or(""));
      platform::files::writeFileAtomically(local, pack.binaryData());
      fs::remove(*json, error);
      logger().info("Converted voice pack '" + sanitized + "' from " + jsonPath + " (" +
                    platform::text::integerText(text.value_or("").size() / 1024) +
                    " KB \u2192 510 KB)");
      return local;
    }
  }
  throw KokoroAneError::voiceNotFound(std::string(voice), variant,
                                      KokoroAneVariants::availableVoices(variant));
}

}  // namespace corvane::KokoroAneResourceDownloader
