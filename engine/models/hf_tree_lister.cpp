#include "engine/models/hf_tree_lister.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/models/download_error.h"
#include "engine/models/hub_log.h"
#include "engine/models/hub_request.h"
#include "engine/models/model_registry.h"
#include "platform/json/json.h"
#include "platform/net/url.h"

namespace corvane::HFTreeLister {
namespace {

constexpr double kListingTimeout = 1800;

// Every caller places files by their listed path under a local folder: an absolute path or a
// "." / ".." component would escape it.
bool isSafeRelativePath(std::string_view path) {
  if (path.starts_with("/")) return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const std::string_view component = path.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (component == "." || component == "..") return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

std::int64_t sizeOf(const platform::json::JsonValue& value) {
  if (const auto integer = value.asInt()) return *integer;
  if (const auto real = value.asDouble()) {
    // 2^63 itself does not fit; everything integral below it does.
    if (std::trunc(*real) == *real && *real >= -9223372036854775808.0 &&
        *real < 9223372036854775808.0) {
      return static_cast<std::int64_t>(*real);
    }
  }
  return -1;
}

std::optional<RemoteFile::ContentID> contentIDOf(const platform::json::JsonValue& entry) {
  const auto lfs = entry["lfs"];
  if (!lfs.isAbsent()) {
    // The LFS object decides alone, even when it holds no usable id.
    if (const auto oid = lfs["oid"].asString()) return RemoteFile::ContentID::lfsSHA256(*oid);
    return std::nullopt;
  }
  if (const auto oid = entry["oid"].asString()) return RemoteFile::ContentID::gitBlobSHA1(*oid);
  return std::nullopt;
}

std::string lastComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

Page listTree(const std::string& pageURL, const platform::net::HttpSession& session,
              std::stop_token stop) {
  if (DownloadUtils::offlineMode()) {
    const auto parsed = platform::net::Url::parse(pageURL);
    throw DownloadError::networkDisabled("listTree(" + (parsed ? parsed->path() : pageURL) + ")");
  }
  auto result =
      session.data(DownloadUtils::authorizedRequest(pageURL, kListingTimeout), std::move(stop));
  return Page{std::move(result.body), std::move(result.response)};
}

std::vector<RemoteFile> listFiles(const std::string& repoId, const std::string& revision,
                                  const std::string& path, const IncludeRule& include,
                                  const PageFetcher& fetchPage) {
  std::optional<std::string> next = ModelRegistry::apiModelsURL(
      repoId, "tree/" + revision + (path.empty() ? std::string() : "/" + path));
  std::set<std::string> requested;
  std::vector<RemoteFile> files;
  while (next) {
    if (!requested.insert(*next).second) {
      HFTreeLister::logger().warning(
          "Pagination cursor for " + (path.empty() ? "repo root" : path) + " repeats " + *next +
          "; stopping after " + std::to_string(requested.size()) + " page(s).");
      return files;
    }
    const Page page = fetchPage(*next);
    const int status = page.response.statusCode;
    if (status == 429 || status == 503) {
      throw DownloadError::rateLimited(
          status, "Rate limited while " +
                      (path.empty() ? std::string("listing files") : "listing files in " + path) +
                      " (HTTP " + std::to_string(status) + ")");
    }
    rejectHTMLResponse(page.body, path);
    const auto document = platform::json::JsonDocument::parse(page.body);
    const auto root = document.root();
    if (!root.isArray()) throw DownloadError::invalidResponse();
    const auto entries = root.elements();
    if (!std::all_of(entries.begin(), entries.end(),
                     [](const auto& entry) { return entry.isObject(); })) {
      throw DownloadError::invalidResponse();
    }
    for (const auto& entry : entries) {
      const auto entryPath = entry["path"].asString();
      const auto type = entry["type"].asString();
      if (!entryPath || !type || !isSafeRelativePath(*entryPath)) continue;
      if (*type == "directory") {
        if (include(*entryPath, true)) {
          auto nested = listFiles(repoId, revision, *entryPath, include, fetchPage);
          files.insert(files.end(), std::make_move_iterator(nested.begin()),
                       std::make_move_iterator(nested.end()));
        }
      } else if (*type == "file") {
        if (include(*entryPath, false)) {
          files.push_back(RemoteFile{*entryPath, sizeOf(entry["size"]), contentIDOf(entry)});
        }
      }
    }
    next = nextPageURL(page.response);
  }
  return files;
}

std::vector<RemoteFile> listFiles(const std::string& repoId, const std::string& revision,
                                  const std::string& path, const IncludeRule& include,
                                  const platform::net::HttpSession& session, std::stop_token stop) {
  return listFiles(repoId, revision, path, include, [&session, &stop](const std::string& url) {
    return listTree(url, session, stop);
  });
}

IncludeRule includeNames(std::vector<std::string> lastComponents) {
  std::set<std::string> names(lastComponents.begin(), lastComponents.end());
  return [names = std::move(names)](const std::string& path, bool isDirectory) {
    return !isDirectory && names.contains(lastComponent(path));
  };
}

IncludeRule includePaths(std::vector<std::string> paths) {
  std::set<std::string> wanted(paths.begin(), paths.end());
  return [wanted = std::move(wanted)](const std::string& path, bool isDirectory) {
    return !isDirectory && wanted.contains(path);
  };
}

}  // namespace corvane::HFTreeLister
