#include "engine/models/download_paths.h"

#include <cstdio>
#include <fstream>
#include <system_error>

#include "engine/models/download_error.h"
#include "engine/models/hub_endpoint.h"
#include "engine/models/hub_log.h"
#include "engine/models/hub_request.h"
#include "engine/models/model_cache.h"
#include "engine/models/working_names.h"
#include "platform/net/network_text.h"
#include "platform/text/number_text.h"

namespace corvane::DownloadUtils {

std::string hubFileURL(std::string_view repoId, std::string_view revision, std::string_view path) {
  return HubEndpoint::registry().fileURL(repoId, revision, path);
}

std::filesystem::path partialPath(const std::filesystem::path& destination) {
  return std::filesystem::path(destination.native() + std::string(kPartialSuffix));
}

std::filesystem::path sidecarPath(const std::filesystem::path& destination) {
  return std::filesystem::path(destination.native() + std::string(kSidecarSuffix));
}

std::filesystem::path lockPath(const std::filesystem::path& destination) {
  return std::filesystem::path(destination.native() + std::string(kLockSuffix));
}

bool isContainedRelativePath(std::string_view path) {
  // A NUL would cut the name short wherever the system reads it; other control characters
  // break the line-based records kept beside the files.
  if (platform::net::hasControlCharacters(path)) return false;
  const std::filesystem::path candidate(path);
  if (candidate.is_absolute()) return false;
  for (const auto& part : candidate) {
    if (part == "..") return false;
  }
  return true;
}

bool isPresent(const std::filesystem::path& destination) {
  std::error_code error;
  return std::filesystem::is_regular_file(std::filesystem::status(destination, error));
}

bool localCopyMatches(const RemoteFile& file, const std::filesystem::path& destination) {
  const auto attributes = existingAttributes(destination);
  if (!attributes) return false;
  std::string difference;
  if (attributes->type != std::filesystem::file_type::regular) {
    difference = "it is not a file";
  } else if (file.size >= 0 && attributes->size != file.size) {
    difference = "it holds " + platform::text::integerText(attributes->size.value_or(0)) +
                 " bytes, the listing " + platform::text::integerText(file.size);
  } else if (file.contentID && !localFileMatches(file.size, file.contentID, destination)) {
    difference = "its content is not the listed digest's";
  } else {
    return true;
  }
  logger().warning("The copy of " + file.path + " at " + destination.string() +
                   " is not the listed file (" + difference + "); fetching it again");
  return false;
}

void requireInPlace(const RemoteFile& file, const std::filesystem::path& destination) {
  if (!isPresent(destination)) {
    throw std::filesystem::filesystem_error(
        "A downloaded file is not in place at the end of the download", destination,
        std::make_error_code(std::errc::no_such_file_or_directory));
  }
  std::error_code error;
  const auto size = std::filesystem::file_size(destination, error);
  if (file.size > 0 && (error || static_cast<std::int64_t>(size) != file.size)) {
    throw DownloadError::invalidArtifact(
        file.path, "size mismatch at the end of the download (expected " +
                       platform::text::integerText(file.size) + " bytes, got " +
                       platform::text::integerText(static_cast<std::int64_t>(size)) + ")");
  }
}

void clearFolderAt(const std::filesystem::path& destination, const std::string& path) {
  std::error_code error;
  if (std::filesystem::symlink_status(destination, error).type() !=
      std::filesystem::file_type::directory) {
    return;
  }
  logger().warning("Removing the folder " + destination.string() + ", which stands where " + path +
                   " belongs");
  std::filesystem::remove_all(destination);
}

void moveIntoPlace(const std::filesystem::path& finished,
                   const std::filesystem::path& destination) {
  std::error_code error;
  if (std::filesystem::symlink_status(destination, error).type() ==
      std::filesystem::file_type::directory) {
    throw std::filesystem::filesystem_error("A folder stands where the downloaded file belongs",
                                            finished, destination,
                                            std::make_error_code(std::errc::is_a_directory));
  }
  std::filesystem::rename(finished, destination);
}

void placeEmptyFile(const std::filesystem::path& destination) {
  const std::filesystem::path empty = partialPath(destination);
  std::ofstream(empty, std::ios::binary | std::ios::trunc);
  moveIntoPlace(empty, destination);
}

}  // namespace corvane::DownloadUtils
