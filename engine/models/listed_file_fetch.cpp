#include "engine/models/listed_file_fetch.h"

#include "engine/models/download_paths.h"
#include "engine/models/hub_log.h"
#include "engine/models/resumable_download.h"
#include "engine/models/with_retry.h"

namespace corvane::DownloadUtils {

void fetchListedFile(const FileSource& source, const RemoteFile& file,
                     const std::filesystem::path& destination, const DownloadConfig& config,
                     const platform::net::HttpSession& session, const ByteProgress& onProgress,
                     const TransferContext& context, std::int64_t unlistedLimit,
                     const ContentCheck& check) {
  if (file.size == 0) {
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
  const std::filesystem::path finished = withRetry(
      file.path, 4, 1.0, logger(),
      [&](int attempt) {
        return resumableDownload(attempt, file.path, request, partialPath(destination),
                                 sidecarPath(destination), file.size, config, session, onProgress,
                                 file.contentID, context, unlistedLimit);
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
