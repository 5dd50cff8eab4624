#include "engine/models/hub_file_download.h"

#include <system_error>

#include "engine/models/download_error.h"
#include "engine/models/download_paths.h"
#include "engine/models/hf_tree_lister.h"
#include "engine/models/hub_log.h"
#include "engine/models/hub_request.h"
#include "engine/models/model_cache.h"
#include "engine/models/resumable_download.h"
#include "platform/json/json.h"
#include "platform/text/number_text.h"

namespace corvane::DownloadUtils {
namespace {

namespace fs = std::filesystem;

std::string parentFolder(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Why the copy at the destination may not stay; nothing when it may. What no download would
// have kept (an empty file, an HTML page) goes whatever the caller checks.
std::optional<std::string> unusableReason(const HubFile& file) {
  std::error_code error;
  if (!fs::is_regular_file(fs::status(file.destination, error))) return "not a regular file";
  try {
    validateArtifact(file.destination, nullptr, file.path, 0);
  } catch (const DownloadError& failure) {
    return failure.reason();
  }
  if (file.pinned && file.pinned->size >= 0 &&
      static_cast<std::int64_t>(fs::file_size(file.destination, error)) != file.pinned->size) {
    return "size differs from the expected " + platform::text::integerText(file.pinned->size) +
           " bytes";
  }
  if (file.pinned && file.pinned->contentID &&
      !localFileMatches(file.pinned->size, file.pinned->contentID, file.destination)) {
    return "content digest differs";
  }
  if (file.check) {
    try {
      file.check(file.destination);
    } catch (const std::exception& failure) {
      return failure.what();
    }
  }
  return std::nullopt;
}

RemoteFile expectedFile(const HubFile& file, const DownloadConfig& config,
                        const TransferContext& context) {
  if (file.pinned) {
    RemoteFile pinned = *file.pinned;
    pinned.path = file.path;
    return pinned;
  }
  const auto listed =
      HFTreeLister::listFiles(file.source.repoId, file.source.revision, parentFolder(file.path),
                              HFTreeLister::includePaths({file.path}), sharedSession(),
                              HFTreeLister::ListingOptions{file.source.endpoint, config, context});
  for (const RemoteFile& entry : listed) {
    if (entry.path == file.path) return entry;
  }
  throw DownloadError::modelNotFound(file.path);
}

}  // namespace

void requireJsonObject(const fs::path& file) {
  const std::string name = file.filename().string();
  std::error_code error;
  if (fs::file_size(file, error) > static_cast<std::uintmax_t>(DownloadLimits::unlistedAsset)) {
    throw DownloadError::invalidArtifact(name, "too large for a JSON document");
  }
  bool isObject = false;
  try {
    isObject = platform::json::JsonDocument::parseFile(file.string()).root().isObject();
  } catch (const platform::json::JsonError& failure) {
    throw DownloadError::invalidArtifact(name, std::string("not JSON: ") + failure.what());
  }
  if (!isObject) throw DownloadError::invalidArtifact(name, "not a JSON object");
}

fs::path downloadHubFile(const HubFile& file, const DownloadConfig& config,
                         const TransferContext& context) {
  if (offlineMode()) throw DownloadError::networkDisabled("download(" + file.path + ")");
  if (!isContainedRelativePath(file.path)) {
    throw DownloadError::invalidArtifact(file.path, "the path leaves its repository");
  }
  const RemoteFile expected = expectedFile(file, config, context);
  fs::create_directories(file.destination.parent_path());
  fetchListedFile(file.source, expected, file.destination, config, sharedSession(), {}, context,
                  file.unlistedLimit, file.check);
  logger().info("Downloaded " + file.path + " to " + file.destination.string());
  return file.destination;
}

fs::path ensureHubFile(const HubFile& file, const DownloadConfig& config,
                       const TransferContext& context) {
  std::error_code missing;
  if (fs::exists(fs::symlink_status(file.destination, missing))) {
    const auto reason = unusableReason(file);
    if (!reason) return file.destination;
    // The fresh copy replaces a file in one step; until then it stays, whatever the fetch does.
    logger().warning("Cached " + file.path + " at " + file.destination.string() + " is unusable (" +
                     *reason + "); fetching it again");
  }
  return downloadHubFile(file, config, context);
}

}  // namespace corvane::DownloadUtils
