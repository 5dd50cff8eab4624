#include "engine/tts/pockettts/pocket_tts_asset_backfills.h"

#include <exception>
#include <string_view>

#include "engine/foundation/app_logger.h"
#include "engine/models/download_config.h"
#include "engine/models/download_error.h"
#include "engine/models/hub_file_download.h"
#include "engine/models/repo.h"
#include "engine/tts/pockettts/pocket_tts_error.h"
#include "engine/tts/pockettts/pocket_tts_resource_downloader.h"
#include "platform/files/path_exists.h"
#include "platform/files/read_file.h"
#include "platform/text/number_text.h"

namespace corvane::PocketTtsResourceDownloader {

namespace fs = std::filesystem;

namespace {

// The size both projection files hold: 1024 x 32 floats.
constexpr std::size_t projectionValues = 32768;
constexpr std::size_t conditioningValues = 1024;

// Refuses (DownloadError invalidArtifact) a body that does not hold exactly `values` 32-bit
// floats, up to three trailing bytes allowed when `trailingBytesAllowed`: what the readers of
// these files accept.
void requireFloatCount(const std::string& body, std::size_t values, const std::string& label,
                       bool trailingBytesAllowed) {
  const bool fits = trailingBytesAllowed ? body.size() / 4 == values : body.size() == 4 * values;
  if (fits) return;
  throw DownloadError::invalidArtifact(
      label, platform::text::integerText(static_cast<std::int64_t>(body.size())) +
                 " bytes, expected " +
                 platform::text::integerText(static_cast<std::int64_t>(4 * values)));
}

}  // namespace

std::optional<std::size_t> fetchHubFile(const HubFile& file, std::stop_token stop) {
  const auto checkFile = [&file](const fs::path& path) {
    if (file.check) file.check(platform::files::readWholeFile(path).value_or(std::string()));
  };
  if (platform::files::pathExists(file.destination)) {
    try {
      checkFile(file.destination);
      return std::nullopt;
    } catch (const std::exception& rejection) {
      // A present file is otherwise never fetched again, so one that no reader accepts would
      // stand in for the file for good.
      logger().warning("Cached " + file.label + " is unusable (" + rejection.what() +
                       "); fetching it again");
    }
  }
  if (file.folder) fs::create_directories(*file.folder);
  if (file.announcement) logger().info(*file.announcement);
  DownloadUtils::HubFile hubFile;
  hubFile.source.repoId = repoId(Repo::pocketTts);
  hubFile.path = file.remotePath;
  hubFile.destination = file.destination;
  hubFile.check = checkFile;
  DownloadUtils::downloadHubFile(hubFile, DownloadConfig::defaultConfig(),
                                 TransferContext{std::move(stop), nullptr});
  std::error_code error;
  return static_cast<std::size_t>(fs::file_size(file.destination, error));
}

void backfillBosBeforeVoice(const fs::path& languageRoot, PocketTtsLanguage language,
                            std::stop_token stop) {
  const std::string folderName(rawValue(language));
  const fs::path constants = languageRoot / "constants_bin";
  const std::string label = "bos_before_voice.bin (" + folderName + ")";
  const auto written =
      fetchHubFile({repositoryPath(language) + "/constants_bin/bos_before_voice.bin",
                    constants / "bos_before_voice.bin", label, constants,
                    "Backfilling bos_before_voice.bin for cached " + folderName + " pack...",
                    [&label](const std::string& body) {
                      requireFloatCount(body, conditioningValues, label, true);
                    }},
                   std::move(stop));
  if (written) {
    logger().info("Wrote bos_before_voice.bin (" +
                  platform::text::integerText(static_cast<std::int64_t>(*written)) + " bytes)");
  }
}

void backfillSpeakerProjWeight(const fs::path& languageRoot, PocketTtsLanguage language,
                               std::stop_token stop) {
  const std::string folderName(rawValue(language));
  const fs::path constants = languageRoot / "constants_bin";
  const std::string label = "speaker_proj_weight.bin (" + folderName + ")";
  try {
    const auto written =
        fetchHubFile({repositoryPath(language) + "/constants_bin/speaker_proj_weight.bin",
                      constants / "speaker_proj_weight.bin", label, constants, std::nullopt,
                      [&label](const std::string& body) {
                        requireFloatCount(body, projectionValues, label, false);
                      }},
                     std::move(stop));
    if (written) {
      logger().info("Backfilled speaker_proj_weight.bin for " + folderName + " (" +
                    platform::text::integerText(static_cast<std::int64_t>(*written)) + " bytes)");
    }
  } catch (...) {
    logger().debug("No speaker_proj_weight.bin for " + folderName + " (" +
                   localizedDescription(std::current_exception()) +
                   "); voice cloning there is unaffected or unsupported.");
  }
}

void fetchEncoderRecoverPinv(const fs::path& repositoryFolder, std::stop_token stop) {
  const std::string label = "encoder_recover_pinv.bin";
  const auto written =
      fetchHubFile({label, repositoryFolder / label, label, repositoryFolder,
                    "Fetching encoder_recover_pinv.bin (voice-clone reprojection)...",
                    [&label](const std::string& body) {
                      requireFloatCount(body, projectionValues, label, false);
                    }},
                   std::move(stop));
  if (written) {
    logger().info("Wrote encoder_recover_pinv.bin (" +
                  platform::text::integerText(static_cast<std::int64_t>(*written)) + " bytes)");
  }
}

void ensureEncoderRecoverPinv(const fs::path& repositoryFolder, std::stop_token stop) {
  try {
    fetchEncoderRecoverPinv(repositoryFolder, std::move(stop));
  } catch (...) {
    logger().warning("Failed to fetch encoder_recover_pinv.bin: " +
                     localizedDescription(std::current_exception()) +
                     ". Non-English live voice cloning will not re-project correctly until it is "
                     "available; other paths are unaffected.");
  }
}

}  // namespace corvane::PocketTtsResourceDownloader
