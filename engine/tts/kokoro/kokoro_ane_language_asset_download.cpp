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

std::string languageAssetPath(std::string_view repositoryPath, std::string_view name) {
  return std::string(repositoryPath) + "/" + std::string(name);
}

}  // namespace

fs::path ensureMandarinAssets(const fs::path& repositoryFolder) {
  const fs::path folder = repositoryFolder / std::string(KokoroAneConstants::g2pAssetsFolder);
  fs::create_directories(folder);
  for (const std::string_view name :
       {KokoroAneConstants::pinyinPhrasesFile, KokoroAneConstants::pinyinSingleFile}) {
    ensureRepositoryAsset(languageAssetPath(KokoroAneConstants::mandarinAssetsPath, name),
                          folder / std::string(name));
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
    try {
      ensureRepositoryAsset(languageAssetPath(KokoroAneConstants::mandarinAssetsPath, name),
                            folder / std::string(name));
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
    try {
      ensureRepositoryAsset(languageAssetPath(KokoroAneConstants::g2pwRepoPath, name),
                            folder / std::string(name));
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
    ensureRepositoryAsset(languageAssetPath(KokoroAneConstants::japaneseAssetsPath, name),
                          folder / name, [&](const fs::path& file) { validateAsset(name, file); });
  }
  return folder;
}

}  // namespace corvane::KokoroAneResourceDownloader
