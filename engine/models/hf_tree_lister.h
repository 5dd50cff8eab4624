#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/models/download_config.h"
#include "engine/models/hub_endpoint.h"
#include "engine/models/remote_file.h"
#include "engine/models/stream_download.h"
#include "platform/net/http_response.h"
#include "platform/net/http_session.h"

namespace corvane::HFTreeLister {

struct Page {
  std::string body;
  platform::net::HttpResponse response;
};

// (entry path, is a directory) -> keep the file / descend into the directory.
using IncludeRule = std::function<bool(const std::string& path, bool isDirectory)>;
using PageFetcher = std::function<Page(const std::string& pageURL)>;

// How a listing reaches the hub: which hub, the stall watchdog of its page requests, and the
// stop token and clock they run with.
struct ListingOptions {
  HubEndpoint endpoint = HubEndpoint::registry();
  DownloadConfig config;
  TransferContext context;
};

// One page request: GET with the hub token where it may go and a 1800 s timeout, the body held
// in memory up to DownloadLimits::inMemoryBody, watched by the configuration's stall watchdog.
// No status check. Throws DownloadError networkDisabled in offline mode, invalidResponse for a
// body past the bound, stalled, or the session's NetError.
Page listTree(const std::string& pageURL, const platform::net::HttpSession& session,
              const ListingOptions& options = {});

// The files under `path` ("" for the root) of a repository at a revision, following "Link"
// pages and descending into directories the rule accepts, in depth-first listing order. An
// entry whose path is not strictly inside the folder listed, has an empty, "." or ".." part
// (a leading or trailing "/" among them), holds a control character (a NUL among them) or
// repeats a path already listed is skipped. A next page, its link resolved against the page's
// address, must be the same address as the folder's first page (another query only): a link
// elsewhere, or one that cannot be followed, is refused.
// The status decides before the body: throws DownloadError rateLimited on 429/503,
// invalidResponse carrying the status on 404, downloadFailed marked as a listing
// (DownloadError::listingFailed, "<repo>/<path>" as its path) with the HttpStatusError on any
// other status outside 2xx; then htmlErrorResponse, invalidResponse for a body that is not a
// JSON array of objects, a foreign next page or a listing more than 32 folders deep, of more
// than 1000 pages or 100,000 entries; invalidResponse with a reason for a file list that cannot
// be placed as it stands: a path named both as a file and as a folder, an accepted file whose
// path takes a name the download keeps for itself (working_names.h) or one too long for the
// file system, or a malformed digest (64 hex digits for SHA-256, 40 for a git blob);
// ModelRegistry errors for a bad URL.
std::vector<RemoteFile> listFiles(const std::string& repoId, const std::string& revision,
                                  const std::string& path, const IncludeRule& include,
                                  const PageFetcher& fetchPage,
                                  const HubEndpoint& endpoint = HubEndpoint::registry());
std::vector<RemoteFile> listFiles(const std::string& repoId, const std::string& revision,
                                  const std::string& path, const IncludeRule& include,
                                  const platform::net::HttpSession& session,
                                  const ListingOptions& options = {});

// Include rules of the repository download.
IncludeRule includeNames(std::vector<std::string> lastComponents);
IncludeRule includePaths(std::vector<std::string> paths);

}  // namespace corvane::HFTreeLister
