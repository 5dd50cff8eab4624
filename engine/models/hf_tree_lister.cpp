#include "engine/models/hf_tree_lister.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/models/download_error.h"
#include "engine/models/download_limits.h"
#include "engine/models/hub_log.h"
#include "engine/models/hub_request.h"
#include "engine/models/model_registry.h"
#include "platform/json/json.h"
#include "platform/net/net_error.h"
#include "platform/net/url.h"

namespace corvane::HFTreeLister {
namespace {

constexpr double kListingTimeout = 1800;

// Every caller places files by their listed path under a local folder: an absolute path or a
// ".." component would escape it, and an empty or "." component would name a file that another
// spelling names too ("m//a.bin" and "m/./a.bin" are "m/a.bin" on disk, "m/a.bin/" a folder where
// the file belongs). With those refused, a listed path is its own normal form: two entries name
// one file exactly when their paths are equal.
bool isSafeRelativePath(std::string_view path) {
  if (DownloadUtils::hasControlCharacters(path)) return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const std::string_view component = path.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (component.empty() || component == "." || component == "..") return false;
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
              const ListingOptions& options) {
  const auto parsed = platform::net::Url::parse(pageURL);
  const std::string target = parsed ? parsed->path() : pageURL;
  if (DownloadUtils::offlineMode())
    throw DownloadError::networkDisabled("listTree(" + target + ")");
  auto result = fetchIntoMemory(options.endpoint.request(pageURL, kListingTimeout, session), target,
                                options.config.minStallBytes, options.config.stallWindow,
                                DownloadLimits::inMemoryBody, session, options.context);
  return Page{std::move(result.body), std::move(result.response)};
}

namespace {

// A hub's answers decide how far a listing goes, so each listing has a budget: a hub that
// lists a folder inside itself, or links pages without end, is refused long before the stack
// or the disk runs out. Real repositories stay far below these.
constexpr int kMaxFolderDepth = 32;
constexpr std::size_t kMaxPages = 1000;
constexpr std::size_t kMaxEntries = 100000;

struct ListingBudget {
  std::size_t pages = 0;
  std::size_t entries = 0;
  // Every path listed so far: a path the hub lists twice is one file, fetched once.
  std::set<std::string> paths;
};

[[noreturn]] void refuseListing(const std::string& reason) {
  HFTreeLister::logger().error("Refusing the hub's file listing: " + reason);
  throw DownloadError::invalidResponse();
}

// A folder the hub does not have is a missing model; any other failed answer fails like a file
// download with that status (a server error is worth another attempt, a refusal is not).
[[noreturn]] void refuseStatus(int status, const std::string& repoId, const std::string& path) {
  if (status == 404) throw DownloadError::invalidResponse(status);
  throw DownloadError::downloadFailed(
      path.empty() ? repoId : repoId + "/" + path,
      std::make_exception_ptr(platform::net::HttpStatusError(status)));
}

// Listing a folder must only ever lead further down, or the descent would not end.
bool isStrictlyBelow(std::string_view entryPath, std::string_view folder) {
  if (folder.empty()) return !entryPath.empty();
  return entryPath.size() > folder.size() + 1 && entryPath.starts_with(folder) &&
         entryPath[folder.size()] == '/';
}

// A next page answers the same request with another cursor: the same origin and path as the
// folder's first page. The entries of a page elsewhere would be trusted as the hub's own.
bool continuesListing(const std::string& next, const std::string& first) {
  const auto nextURL = platform::net::Url::parse(next);
  const auto firstURL = platform::net::Url::parse(first);
  return nextURL && firstURL && nextURL->sameOrigin(*firstURL) &&
         nextURL->path() == firstURL->path();
}

std::vector<RemoteFile> listFolder(const std::string& repoId, const std::string& revision,
                                   const std::string& path, int depth, const IncludeRule& include,
                                   const PageFetcher& fetchPage, const HubEndpoint& endpoint,
                                   ListingBudget& budget) {
  if (depth > kMaxFolderDepth) {
    refuseListing(path + " lies more than " + std::to_string(kMaxFolderDepth) + " folders deep");
  }
  const std::string first = endpoint.treeURL(repoId, revision, path);
  std::optional<std::string> next = first;
  std::set<std::string> requested;
  std::vector<RemoteFile> files;
  while (next) {
    if (!requested.insert(*next).second) {
      HFTreeLister::logger().warning(
          "Pagination cursor for " + (path.empty() ? "repo root" : path) + " repeats " + *next +
          "; stopping after " + std::to_string(requested.size()) + " page(s).");
      return files;
    }
    if (++budget.pages > kMaxPages) {
      refuseListing("it takes more than " + std::to_string(kMaxPages) + " pages");
    }
    const Page page = fetchPage(*next);
    const int status = page.response.statusCode;
    if (status == 429 || status == 503) {
      throw DownloadError::rateLimited(
          status, "Rate limited while " +
                      (path.empty() ? std::string("listing files") : "listing files in " + path) +
                      " (HTTP " + std::to_string(status) + ")");
    }
    // Whatever the body of a failed answer holds (an empty array, an error text), it is no
    // listing: read as one, it would pass for an empty folder.
    if (!page.response.isSuccess()) refuseStatus(status, repoId, path);
    rejectHTMLResponse(page.body, path);
    const auto document = platform::json::JsonDocument::parse(page.body);
    const auto root = document.root();
    if (!root.isArray()) throw DownloadError::invalidResponse();
    const auto entries = root.elements();
    if (!std::all_of(entries.begin(), entries.end(),
                     [](const auto& entry) { return entry.isObject(); })) {
      throw DownloadError::invalidResponse();
    }
    budget.entries += entries.size();
    if (budget.entries > kMaxEntries) {
      refuseListing("it holds more than " + std::to_string(kMaxEntries) + " entries");
    }
    for (const auto& entry : entries) {
      const auto entryPath = entry["path"].asString();
      const auto type = entry["type"].asString();
      if (!entryPath || !type || !isSafeRelativePath(*entryPath)) continue;
      if (!isStrictlyBelow(*entryPath, path)) {
        HFTreeLister::logger().warning("Skipping " + *entryPath + ", listed in " +
                                       (path.empty() ? "the repo root" : path) +
                                       " but not inside it.");
        continue;
      }
      if (*type == "directory") {
        if (include(*entryPath, true)) {
          auto nested = listFolder(repoId, revision, *entryPath, depth + 1, include, fetchPage,
                                   endpoint, budget);
          files.insert(files.end(), std::make_move_iterator(nested.begin()),
                       std::make_move_iterator(nested.end()));
        }
      } else if (*type == "file") {
        if (!include(*entryPath, false)) continue;
        if (!budget.paths.insert(*entryPath).second) {
          HFTreeLister::logger().warning("Skipping " + *entryPath + ", listed twice.");
          continue;
        }
        files.push_back(RemoteFile{*entryPath, sizeOf(entry["size"]), contentIDOf(entry)});
      }
    }
    next = nextPageURL(page.response);
    if (next && !continuesListing(*next, first)) {
      refuseListing("the next page of " + (path.empty() ? std::string("the repo root") : path) +
                    " lies elsewhere: " + *next);
    }
  }
  return files;
}

}  // namespace

std::vector<RemoteFile> listFiles(const std::string& repoId, const std::string& revision,
                                  const std::string& path, const IncludeRule& include,
                                  const PageFetcher& fetchPage, const HubEndpoint& endpoint) {
  ListingBudget budget;
  return listFolder(repoId, revision, path, 0, include, fetchPage, endpoint, budget);
}

std::vector<RemoteFile> listFiles(const std::string& repoId, const std::string& revision,
                                  const std::string& path, const IncludeRule& include,
                                  const platform::net::HttpSession& session,
                                  const ListingOptions& options) {
  return listFiles(
      repoId, revision, path, include,
      [&session, &options](const std::string& url) { return listTree(url, session, options); },
      options.endpoint);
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
