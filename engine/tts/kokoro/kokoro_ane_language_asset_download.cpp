#include <exception>
#include <string>

#include "engine/foundation/app_logger.h"
#include "engine/tts/kokoro/kokoro_ane_constants.h"
#include "engine/tts/kokoro/kokoro_ane_resource_downloader.h"

namespace corvane::KokoroAneResourceDownloader {
namespace {

namespace fs = std::filesystem;

bool languageAssetExists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

std::string languageAssetURL(std::string_view repositoryPath, std::string_view name) {
  return fileURL(std::string(repositoryPath) + "/" + std::string(name));
}

}  // namespace

fs::path ensureMandarinAssets(const fs::path& repositoryFolder) {
  const fs::path folder = repositoryFolder / std::string(KokoroAneConstants::g2pAssetsFolder);
  fs::create_directories(folder);
  for (const std::string_view name :
       {KokoroAneConstants::pinyinPhrasesFile, KokoroAneConstants::pinyinSingleFile}) {
    const fs::path file = folder / std::string(name);
    if (languageAssetExists(file)) continue;
    logger().info("Downloading Mandarin G2P asset '" + std::string(name) + "' from " +
                  std::string(KokoroAneConstants::repoId) + "/" +
                  std::string(KokoroAneConstants::mandarinAssetsPath) + "/...");
    directFetch("Mandarin G2P asset " + std::string(name),
                languageAssetURL(KokoroAneConstants::mandarinAssetsPath, name), file);
  }
  return folder;
}

std::optional<fs::path> ensureJiebaHmmAssets(const fs::path& repositoryFolder) {
  const fs::path folder = repositoryFolder / std::string(KokoroAneConstants::g2pAssetsFolder);
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    logger().warning("Could not create jieba HMM cache dir: " + error.message());
    return std::nullopt;
  }
  for (const std::string_view name :
       {KokoroAneConstants::jiebaHmmStartFile, KokoroAneConstants::jiebaHmmTransFile,
        KokoroAneConstants::jiebaHmmEmitFile}) {
    const fs::path file = folder / std::string(name);
    if (languageAssetExists(file)) continue;
    logger().info("Downloading jieba HMM asset '" + std::string(name) + "' from " +
                  std::string(KokoroAneConstants::repoId) + "/" +
                  std::string(KokoroAneConstants::mandarinAssetsPath) + "/...");
    try {
      directFetch("jieba HMM asset " + std::string(name),
                  languageAssetURL(KokoroAneConstants::mandarinAssetsPath, name), file);
    } catch (const std::exception& failure) {
      logger().warning("Jieba HMM asset '" + std::string(name) + "' unavailable (" +
                       failure.what() + "); HMM segmentation disabled.");
      return std::nullopt;
    }
  }
  return folder;
}

std::optional<fs::path> ensureG2pwAssets(const fs::path& repositoryFolder) {
  const fs::path folder = repositoryFolder / std::string(KokoroAneConstants::g2pwFolder);
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    logger().info("g2pW assets unavailable (could not create cache dir: " + error.message() + ")");
    return std::nullopt;
  }
  for (const std::string_view name :
       {KokoroAneConstants::g2pwVocabFile, KokoroAneConstants::g2pwPolyphonicCharsFile}) {
    const fs::path file = folder / std::string(name);
    if (languageAssetExists(file)) continue;
    try {
      directFetch("Mandarin g2pW asset " + std::string(name),
                  languageAssetURL(KokoroAneConstants::g2pwRepoPath, name), file);
    } catch (const std::exception& failure) {
      logger().info("g2pW asset '" + std::string(name) + "' unavailable (" + failure.what() +
                    ") \u2014 Mandarin G2P will run dict-only");
      return std::nullopt;
    }
  }
  const fs::path bundle = folder / std::string(KokoroAneConstants::g2pwModelFile);
  if (!languageAssetExists(bundle)) {
    logger().info("g2pW CoreML bundle missing at " + bundle.string() +
                  " \u2014 Mandarin G2P will run dict-only");
    return std::nullopt;
  }
  return folder;
}

fs::path ensureJapaneseAssets(const fs::path& repositoryFolder,
                              const JapaneseAssetValidator& validateAsset) {
  const fs::path folder = repositoryFolder / std::string(KokoroAneConstants::g2pAssetsFolder);
  fs::create_directories(folder);
  for (const std::string_view view : KokoroAneConstants::japaneseAssetFiles) {
    const std::string name(view);
    const fs::path file = folder / name;
    if (languageAssetExists(file)) {
      try {
        validateAsset(name, file);
        continue;
      } catch (const std::exception& rejection) {
        logger().warning("Cached Japanese G2P asset '" + name + "' rejected (" + rejection.what() +
                         "); re-downloading");
        std::error_code ignored;
        fs::remove(file, ignored);
      }
    }
    logger().info("Downloading Japanese G2P asset '" + name + "' from " +
                  std::string(KokoroAneConstants::repoId) + "/" +
                  std::string(KokoroAneConstants::japaneseAssetsPath) + "/...");
    downloadAsset("Japanese G2P asset " + name,
                  languageAssetURL(KokoroAneConstants::japaneseAssetsPath, name), file, true);
  }
  return folder;
}

}  // namespace corvane::KokoroAneResourceDownloader
