#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "engine/models/download_config.h"
#include "engine/models/download_progress.h"
#include "engine/models/repo.h"
#include "engine/models/stream_download.h"
#include "platform/net/http_session.h"

namespace corvane {

namespace DownloadUtils {

// Asked for every listed path, files and folders alike; true leaves the path out (a folder
// with everything below it).
using ExcludeRule = std::function<bool(const std::string& path)>;

// Fetches every file the hub lists under `subPath` of the repository into `directory` + the
// file's repository path, at most config.maxConcurrentFiles at a time, each through the retry
// loop and the resumable transfer (checked against the listing's content id when it gives one).
// The local sub-folder is first brought in line with the revision. A file already present with
// the listed size and digest is skipped (a link counts by its target, so a dangling one is
// fetched; localCopyMatches); a finished file replaces what stands at its place, a folder found
// there before its transfer included, and is refused, with an error, where a folder appears
// while it is on its way.
// Without a session configuration the shared session is used. Throws the first error
// of the listing, the folder preparation or a file; the other files are then cancelled.
// `subPath` must be relative and must not climb out with "..".
void downloadFiles(Repo repo, const std::string& subPath, const std::filesystem::path& directory,
                   const DownloadConfig& config, const ProgressHandler& progressHandler,
                   const ExcludeRule& exclude = {},
                   const std::optional<platform::net::HttpSessionConfiguration>&
                       sessionConfiguration = std::nullopt,
                   const TransferContext& context = {});

// The include rule of a listing of what an unmarked folder already holds: paths relative to
// `subPath` that are, lie inside or lead to a local compiled model or file.
bool matchesLocalSnapshot(const std::string& path, bool isDirectory,
                          const std::optional<std::string>& subPath,
                          const std::set<std::string>& modelFolders,
                          const std::set<std::string>& files);

}  // namespace DownloadUtils

namespace ModelHub {
// The file-set download under the name some callers use; `shouldSkip` is the exclusion rule.
inline void download(Repo repo, const std::string& subdirectory, const std::filesystem::path& to,
                     const DownloadConfig& config, const ProgressHandler& progressHandler,
                     const DownloadUtils::ExcludeRule& shouldSkip = {},
                     const TransferContext& context = {}) {
  DownloadUtils::downloadFiles(repo, subdirectory, to, config, progressHandler, shouldSkip,
                               std::nullopt, context);
}
}  // namespace ModelHub

}  // namespace corvane
