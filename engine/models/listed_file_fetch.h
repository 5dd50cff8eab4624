#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/models/download_config.h"
#include "engine/models/download_limits.h"
#include "engine/models/hub_endpoint.h"
#include "engine/models/remote_file.h"
#include "engine/models/stream_download.h"
#include "platform/net/http_session.h"

namespace corvane::DownloadUtils {

// Where the files of one fetch come from.
struct FileSource {
  HubEndpoint endpoint = HubEndpoint::registry();
  std::string repoId;  // as the catalogue knows it; the endpoint maps it
  std::string revision = "main";
};

// Throws for content that no reader of the file accepts.
using ContentCheck = std::function<void(const std::filesystem::path& file)>;

// Whether the listing gives the file as empty: size 0 with no content id, or with the id of no
// bytes. Such a file is made locally without a request. A size of 0 beside the id of some bytes
// contradicts itself; the id, which names the bytes, settles it: the file is fetched.
bool listedAsEmpty(const RemoteFile& file);

// The one transfer of one listed file, which every download of the engine runs, holding the
// file's PartialFileLock from start to end (a file another transfer holds fails at once with
// DownloadError partialFileInUse): a file listed
// as empty (listedAsEmpty) is placed empty without a request; any other goes through the retry
// loop (4 attempts, 1 s base delay) and the resumable transfer into "<destination>.partial",
// bounded by the listed size (or `unlistedLimit` when the size is unknown or contradicts the
// content id), watched by the stall watchdog and checked against the listed content id; then
// `check`, when given, sees the finished file (it is discarded when the check throws), and it
// is moved into place: a file or link there is replaced, a folder found there before the
// transfer is removed first (clearFolderAt), one that appears during it is refused. The
// destination's folder must exist. Throws the last transfer error, the check's error or the
// file system's.
void fetchListedFile(const FileSource& source, const RemoteFile& file,
                     const std::filesystem::path& destination, const DownloadConfig& config,
                     const platform::net::HttpSession& session, const ByteProgress& onProgress,
                     const TransferContext& context,
                     std::int64_t unlistedLimit = DownloadLimits::unlistedModelFile,
                     const ContentCheck& check = {});

}  // namespace corvane::DownloadUtils
