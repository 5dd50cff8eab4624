#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/models/remote_file.h"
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

// One page request: GET with the hub token where it may go and a 1800 s timeout. No status
// check. Throws DownloadError networkDisabled in offline mode, the session's NetError otherwise.
Page listTree(const std::string& pageURL, const platform::net::HttpSession& session,
              std::stop_token stop = {});

// The files under `path` ("" for the root) of a repository at a revision, following "Link"
// pages and descending into directories the rule accepts, in depth-first listing order. An
// entry whose path is not strictly inside the folder listed is skipped.
// Throws DownloadError (rateLimited on 429/503, htmlErrorResponse, invalidResponse, the last
// also for a listing more than 32 folders deep, of more than 1000 pages or 100,000 entries),
// platform::json errors for a body that is not JSON, ModelRegistry errors for a bad URL.
std::vector<RemoteFile> listFiles(const std::string& repoId, const std::string& revision,
                                  const std::string& path, const IncludeRule& include,
                                  const PageFetcher& fetchPage);
std::vector<RemoteFile> listFiles(const std::string& repoId, const std::string& revision,
                                  const std::string& path, const IncludeRule& include,
                                  const platform::net::HttpSession& session,
                                  std::stop_token stop = {});

// Include rules of the repository download.
IncludeRule includeNames(std::vector<std::string> lastComponents);
IncludeRule includePaths(std::vector<std::string> paths);

}  // namespace corvane::HFTreeLister
