#include <exception>

#include "engine/foundation/app_logger.h"
#include "engine/models/download_error.h"
#include "engine/tts/pockettts/pocket_tts_asset_backfills.h"
#include "engine/tts/pockettts/pocket_tts_error.h"
#include "engine/tts/pockettts/pocket_tts_resource_downloader.h"
#include "engine/tts/pockettts/pocket_tts_voice_pack.h"
#include "platform/files/path_exists.h"
#include "platform/text/number_text.h"

namespace corvane::PocketTtsResourceDownloader {

namespace fs = std::filesystem;

PocketTtsVoiceData ensureVoice(const std::string& name, PocketTtsLanguage language,
                               const fs::path& languageRoot, std::stop_token stop) {
  const std::string sanitized = PocketTtsConstantsLoader::sanitizedVoiceName(name);
  if (sanitized.empty()) throw PocketTTSError::processingFailed("Invalid voice name: " + name);
  const std::string fileName = sanitized + ".safetensors";
  const fs::path file = languageRoot / "constants_bin" / fileName;
  if (!platform::files::pathExists(file)) {
    const std::string folderName(rawValue(language));
    const std::string label = sanitized + " voice prompt (" + folderName + ")";
    logger().info("Downloading voice '" + sanitized + "' for " + folderName +
                  " from HuggingFace (" + fileName + ")...");
    // A body the loader would refuse is never stored: once present, a voice is not fetched again.
    const auto written =
        fetchHubFile({repositoryPath(language) + "/constants_bin/" + fileName, file, label,
                      std::nullopt, std::nullopt,
                      [&label, &sanitized](const std::string& body) {
                        try {
                          PocketTtsConstantsLoader::parseVoice(body, sanitized);
                        } catch (...) {
                          throw DownloadError::invalidArtifact(
                              label, localizedDescription(std::current_exception()));
                        }
                      }},
                     std::move(stop));
    if (written) {
      logger().info("Downloaded voice '" + sanitized + "' (" +
                    platform::text::integerText(static_cast<std::int64_t>(*written / 1024)) +
                    " KB)");
    }
  }
  return PocketTtsConstantsLoader::loadVoice(name, languageRoot);
}

}  // namespace corvane::PocketTtsResourceDownloader
