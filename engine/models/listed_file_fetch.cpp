#include "engine/models/listed_file_fetch.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "engine/models/download_paths.h"
#include "engine/models/hub_log.h"
#include "engine/models/partial_file_lock.h"
#include "engine/models/resumable_download.h"
#include "engine/models/with_retry.h"

namespace corvane::DownloadUtils {
namespace {

// The content ids of no bytes: SHA-256 of nothing, and the git blob id of an empty blob.
constexpr std::string_view kEmptySHA256 =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr std::string_view kEmptyBlobSHA1 = "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391";

bool namesNoBytes(const RemoteFile::ContentID& id) {
  std::string value = id.value;
  std::transform(value.begin(), value.end(), value.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return value ==
         (id.kind == RemoteFile::ContentID::Kind::lfsSHA256 ? kEmptySHA256 : kEmptyBlobSHA1);
}

}  // namespace

bool listedAsEmpty(const RemoteFile& file) {
  return file.size == 0 && (!file.contentID || namesNoBytes(*file.contentID));
}

void fetchListedFile(const FileSource& source, const RemoteFile& file,
                     const std::filesystem::path& destination, const DownloadConfig& config,
                     const platform::net::HttpSession& session, const ByteProgress& onProgress,
                     const TransferContext& context, std::int64_t unlistedLimit,
                     const ContentCheck& check) {
  const PartialFileLock lock(destination, file.path);
  clearFolderAt(destination, file.path);
  if (listedAsEmpty(file)) {
    placeEmptyFile(destination);
    if (check) {
      try {
        check(destination);
      } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(destination, ignored);
        throw;
      }
    }
    return;
  }
  const std::string url = source.endpoint.fileURL(source.repoId, source.revision, file.path);
  const platform::net::HttpRequest request = source.endpoint.request(url, config.timeout, session);
  // A listed size of 0 that the content id contradicts is no size at all.
  const std::int64_t expectedSize = file.size == 0 ? -1 : file.size;
  const std::filesystem::path finished = withRetry(
      file.path, 4, 1.0, logger(),
      [&](int attempt) {
        return resumableDownload(attempt, file.path, request, partialPath(destination),
                                 sidecarPath(destination), expectedSize, config, session,
                                 onProgress, file.contentID, context, unlistedLimit);
      },
      context);
  if (check) {
    try {
      check(finished);
    } catch (...) {
      discardPartial(finished);
      throw;
    }
  }
  moveIntoPlace(finished, destination);
}

}  // namespace corvane::DownloadUtils
