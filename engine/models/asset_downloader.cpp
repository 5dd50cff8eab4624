#include "engine/models/asset_downloader.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>

#include "engine/models/download_config.h"
#include "engine/models/download_error.h"
#include "engine/models/download_limits.h"
#include "engine/models/download_paths.h"
#include "engine/models/hub_request.h"
#include "engine/models/partial_file_lock.h"
#include "engine/models/resumable_download.h"
#include "engine/models/stream_download.h"
#include "platform/files/atomic_file.h"
#include "platform/net/url.h"

namespace corvane::AssetDownloader {
namespace {

namespace fs = std::filesystem;

bool isHttpURL(const std::string& url) {
  const auto parsed = platform::net::Url::parse(url);
  return parsed && (parsed->scheme() == "http" || parsed->scheme() == "https");
}

// A new private file beside `destination`, so a rename onto it never crosses file systems.
fs::path makeSiblingTemporary(const fs::path& destination) {
  std::string pattern =
      (destination.parent_path() / ("." + destination.filename().string() + ".download-XXXXXX"))
          .string();
  const int descriptor = mkstemp(pattern.data());
  if (descriptor < 0) {
    throw fs::filesystem_error("Cannot create a temporary file", destination,
                               std::error_code(errno, std::generic_category()));
  }
  close(descriptor);
  return pattern;
}

// The temporaries moveItemReplacingExisting makes (and earlier builds streamed into) are named
// ".<name>.download-XXXXXX"; a kill leaves them behind, so the next download of the asset
// clears them.
void removeStaleTemporaries(const fs::path& destination) {
  const std::string prefix = "." + destination.filename().string() + ".download-";
  std::error_code error;
  for (fs::directory_iterator entry(destination.parent_path(), error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.size() == prefix.size() + 6 && name.starts_with(prefix)) {
      std::error_code ignored;
      fs::remove_all(entry->path(), ignored);
    }
  }
}

platform::net::HttpRequest plainGet(const std::string& url) {
  platform::net::HttpRequest request;
  request.url = url;
  return request;
}

void requireSuccess(int statusCode, const std::string& description) {
  if (statusCode < 200 || statusCode > 299) throw Error::invalidResponse(description, statusCode);
}

// A hub or proxy that answers with an error page and status 200 sends no asset; kept, it would
// stand at the destination for good.
void refuseHtmlPage(const platform::net::HttpResponse& response, std::string_view head,
                    const std::string& description) {
  if (auto type = response.headers.value("Content-Type")) {
    std::transform(type->begin(), type->end(), type->begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (type->find("text/html") != std::string::npos) {
      throw DownloadError::invalidArtifact(description, "server returned Content-Type: " + *type);
    }
  }
  if (DownloadUtils::looksLikeHTML(head)) {
    throw DownloadError::invalidArtifact(description, "response body begins with HTML markup");
  }
}

std::string headOf(const fs::path& file) {
  std::string head(512, '\0');
  std::ifstream stream(file, std::ios::binary);
  stream.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(stream.gcount()));
  return head;
}

}  // namespace

Error::Error(const std::string& message, std::string description, int statusCode)
    : KindedError(ErrorKind::invalidResponse, message),
      description_(std::move(description)),
      statusCode_(statusCode) {}

Error Error::invalidResponse(const std::string& description, int statusCode) {
  return Error("Unexpected response (status " + std::to_string(statusCode) +
                   ") while downloading " + description,
               description, statusCode);
}

fs::path download(const Descriptor& descriptor, const platform::net::HttpSession& session,
                  const AppLogger& logger, const TransferContext& context, std::int64_t maxBytes) {
  const fs::path& destination = descriptor.destinationURL;
  if (descriptor.skipIfExists && DownloadUtils::isPresent(destination)) {
    return destination;
  }
  fs::create_directories(destination.parent_path());
  // Another program's transfer of the same asset would lose its partial file and temporaries.
  const DownloadUtils::PartialFileLock lock(destination, descriptor.description);
  removeStaleTemporaries(destination);
  logger.info("Downloading " + descriptor.description + "\u2026");
  if (!isHttpURL(descriptor.remoteURL)) throw Error::invalidResponse(descriptor.description, -1);

  // Every asset transfer has the stall watchdog and a bound, as every download does.
  const DownloadConfig watch;
  const platform::net::HttpRequest request = plainGet(descriptor.remoteURL);
  if (descriptor.transferMode.kind == TransferMode::Kind::data) {
    const platform::net::HttpResult result =
        fetchIntoMemory(request, descriptor.description, watch.minStallBytes, watch.stallWindow,
                        DownloadLimits::inMemoryBody, session, context);
    requireSuccess(result.response.statusCode, descriptor.description);
    refuseHtmlPage(result.response, result.body, descriptor.description);
    descriptor.transferMode.dataHandler(result.body, destination);
  } else {
    const fs::path partial = DownloadUtils::partialPath(destination);
    DownloadUtils::discardPartial(partial);
    std::error_code error;
    try {
      const platform::net::HttpResponse response =
          streamDownload(request, partial, 0, descriptor.description, watch.minStallBytes,
                         watch.stallWindow, maxBytes, session, {}, {}, context);
      requireSuccess(response.statusCode, descriptor.description);
      refuseHtmlPage(response, headOf(partial), descriptor.description);
      descriptor.transferMode.fileHandler(partial, destination);
    } catch (...) {
      fs::remove_all(partial, error);
      throw;
    }
    fs::remove_all(partial, error);
  }
  logger.info("Cached " + descriptor.description + " at " + destination.string());
  return destination;
}

std::string fetchData(const std::string& url, const std::string& description,
                      const platform::net::HttpSession& session, const AppLogger& logger,
                      const TransferContext& context) {
  logger.debug("Fetching " + description + " from " + platform::net::withCredentialsHidden(url));
  if (!isHttpURL(url)) throw Error::invalidResponse(description, -1);
  const DownloadConfig watch;
  platform::net::HttpResult result =
      fetchIntoMemory(plainGet(url), description, watch.minStallBytes, watch.stallWindow,
                      DownloadLimits::inMemoryBody, session, context);
  requireSuccess(result.response.statusCode, description);
  refuseHtmlPage(result.response, result.body, description);
  return std::move(result.body);
}

void writeDataAtomically(const std::string& data, const fs::path& destination) {
  platform::files::writeFileAtomically(destination, data);
}

void moveItemReplacingExisting(const fs::path& source, const fs::path& destination) {
  std::error_code error;
  // One rename replaces a file (or an empty folder) without a moment where nothing is there.
  fs::rename(source, destination, error);
  if (!error) return;
  if (error == std::errc::cross_device_link) {
    const fs::path staged = makeSiblingTemporary(destination);
    try {
      fs::copy(source, staged, fs::copy_options::overwrite_existing | fs::copy_options::recursive);
      fs::rename(staged, destination);
    } catch (...) {
      fs::remove_all(staged, error);
      throw;
    }
    fs::remove_all(source, error);
    return;
  }
  const bool folderInTheWay =
      fs::is_directory(fs::symlink_status(destination)) && fs::exists(source);
  if (!folderInTheWay) throw fs::filesystem_error("Cannot move item", source, destination, error);
  // A folder with content: set it aside, move the new item in, and only then drop the old one.
  const fs::path aside = makeSiblingTemporary(destination);
  fs::remove(aside);
  fs::rename(destination, aside);
  try {
    fs::rename(source, destination);
  } catch (...) {
    fs::rename(aside, destination, error);
    throw;
  }
  fs::remove_all(aside, error);
}

}  // namespace corvane::AssetDownloader
