#include "engine/models/hf_tree_lister.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/models/download_error.h"
#include "engine/models/download_limits.h"
#include "engine/models/hub_log.h"
#include "engine/models/hub_request.h"
#include "engine/models/model_registry.h"
#include "engine/models/working_names.h"
#include "platform/json/json.h"
#include "platform/net/net_error.h"
#include "platform/net/network_text.h"
#include "platform/net/url.h"

namespace corvane::HFTreeLister {
namespace {

constexpr double kListingTimeout = 1800;

// Every caller places files by their listed path under a local folder: an absolute path or a
// ".." component would escape it, and an empty or "." component would name a file that another
// spelling names too ("m//a.bin" and "m/./a.bin" are "m/a.bin" on disk, "m/a.bin/" a folder where
// the file belongs). With those refused, a listed path is its own normal form: two entries name
// one file exactly when their paths are equal. A control character (C1 ones among them) would cut
// the name short (a NUL) or carry the hub's line breaks and terminal commands into every line
// that names the file.
bool isSafeRelativePath(std::string_view path) {
  if (platform::net::hasControlCharacters(path)) return false;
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

// The refusal of a listing, named in the log. With `showsReason`, the file list was read but
// cannot be used as it stands, and the error tells the user why; otherwise the hub sent no
// usable file list at all, which is all the user hears.
[[noreturn]] void refuseListing(const std::string& reason, bool showsReason = false) {
  HFTreeLister::logger().error("Refusing the hub's file listing: " +
                               platform::net::withControlsEscaped(reason));
  throw DownloadError::invalidResponse(0, showsReason ? reason : std::string());
}

}  // namespace

Page listTree(const std::string& pageURL, const platform::net::HttpSession& session,
              const ListingOptions& options) {
  const auto parsed = platform::net::Url::parse(pageURL);
  const std::string target = parsed ? parsed->path() : pageURL;
  if (DownloadUtils::offlineMode())
    throw DownloadError::networkDisabled("listTree(" + target + ")");
  try {
    auto result = fetchIntoMemory(options.endpoint.request(pageURL, kListingTimeout, session),
                                  target, options.config.minStallBytes, options.config.stallWindow,
                                  DownloadLimits::inMemoryBody, session, options.context);
    return Page{std::move(result.body), std::move(result.response)};
  } catch (const DownloadError& error) {
    // The only content a page's transfer judges is its size: a page past the bound is no file
    // list, and no file of the repository either.
    if (error.kind() != DownloadErrorKind::invalidArtifact) throw;
    refuseListing("the page " + target + " is larger than " +
                  std::to_string(DownloadLimits::inMemoryBody >> 20) + " MiB");
  }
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
  // Every path any entry names as a file, and every folder any entry names or lies in: one
  // path cannot be both on disk.
  std::set<std::string> filePaths;
  std::set<std::string> folderPaths;
};

// A folder the hub does not have is a missing model; any other failed answer fails like a file
// download with that status (a server error is worth another attempt, a refusal is not).
[[noreturn]] void refuseStatus(int status, const std::string& repoId, const std::string& path) {
  if (status == 404) throw DownloadError::invalidResponse(status);
  throw DownloadError::listingFailed(
      path.empty() ? repoId : repoId + "/" + path,
      std::make_exception_ptr(platform::net::HttpStatusError(status)));
}

// A path named as a file and as a folder (listed as one, or holding another entry) cannot be
// placed: whichever the download met first would be deleted or refused by the other, a
// different one on every run.
void noteEntry(ListingBudget& budget, const std::string& path, bool isDirectory) {
  const auto clash = [&path](const std::string& both) {
    refuseListing("it names " + both + " both as a file and as a folder (" + path + ")", true);
  };
  for (auto slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    std::string folder = path.substr(0, slash);
    if (budget.filePaths.contains(folder)) clash(folder);
    budget.folderPaths.insert(std::move(folder));
  }
  if (isDirectory) {
    if (budget.filePaths.contains(path)) clash(path);
    budget.folderPaths.insert(path);
  } else {
    if (budget.folderPaths.contains(path)) clash(path);
    budget.filePaths.insert(path);
  }
}

// The longest name (one path component) Linux file systems hold, in bytes.
constexpr std::size_t kMaxNameBytes = 255;

// A listed file the download places under this very path, with its working files beside it:
// no part of the path may be a name the download keeps for itself, and each part, the file's
// name with its longest working suffix, must fit the file system.
void requirePlaceable(const std::string& path) {
  std::size_t start = 0;
  for (;;) {
    const auto slash = path.find('/', start);
    const std::string_view name = std::string_view(path).substr(
        start, slash == std::string::npos ? std::string::npos : slash - start);
    if (name == DownloadUtils::kRevisionMarkerName ||
        name.ends_with(DownloadUtils::kPartialSuffix) ||
        name.ends_with(DownloadUtils::kSidecarSuffix) ||
        name.ends_with(DownloadUtils::kLockSuffix)) {
      refuseListing("it names " + path + ", a name the download keeps for its own working files",
                    true);
    }
    const std::size_t room = slash == std::string::npos
                                 ? kMaxNameBytes - DownloadUtils::kLongestWorkingSuffix
                                 : kMaxNameBytes;
    if (name.size() > room) {
      refuseListing("the name of " + path + " is too long to be saved on this computer", true);
    }
    if (slash == std::string::npos) return;
    start = slash + 1;
  }
}

bool isHexOfLength(std::string_view text, std::size_t length) {
  return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// A digest that cannot be one would fail the file only once its whole body was fetched, on
// every attempt.
void requireWellFormed(const std::string& path, const std::optional<RemoteFile::ContentID>& id) {
  if (!id) return;
  const bool sha256 = id->kind == RemoteFile::ContentID::Kind::lfsSHA256;
  if (!isHexOfLength(id->value, sha256 ? 64 : 40)) {
    refuseListing(std::string("it gives a malformed ") + (sha256 ? "SHA-256" : "git blob") +
                      " digest for " + path,
                  true);
  }
}

// Listing a folder must only ever lead further down, or the descent would not end.
bool isStrictlyBelow(std::string_view entryPath, std::string_view folder) {
  if (folder.empty()) return !entryPath.empty();
  return entryPath.size() > folder.size() + 1 && entryPath.starts_with(folder) &&
         entryPath[folder.size()] == '/';
}

// A next page answers the same request with another cursor: the same origin and path as the
// folder's first page. The entries of a page elsewhere would be trusted as the hub's own.
bool continuesListing(const platform::net::Url& next, const std::string& first) {
  const auto firstURL = platform::net::Url::parse(first);
  return firstURL && next.sameOrigin(*firstURL) && next.path() == firstURL->path();
}

// The page after `pageURL`, when the page's "Link" names one. A link that leads nowhere a
// listing may go fails the listing: read as the last page, it would drop the files after it.
std::optional<std::string> followingPage(const Page& page, const std::string& pageURL,
                                         const std::string& first, const std::string& folder) {
  const auto next = nextPageURL(page.response, pageURL);
  if (!next) return std::nullopt;
  const auto url = platform::net::Url::parse(*next);
  const std::string shown = platform::net::withCredentialsHidden(*next);
  if (!url || (url->scheme() != "http" && url->scheme() != "https")) {
    refuseListing("the link to the next page of " + folder + " cannot be followed: " + shown, true);
  }
  if (!continuesListing(*url, first)) {
    refuseListing("the next page of " + folder + " lies elsewhere: " + shown);
  }
  return url->text();
}

std::vector<RemoteFile> listFolder(const std::string& repoId, const std::string& revision,
                                   const std::string& path, int depth, const IncludeRule& include,
                                   const PageFetcher& fetchPage, const HubEndpoint& endpoint,
                                   ListingBudget& budget) {
  if (depth > kMaxFolderDepth) {
    refuseListing(path + " lies more than " + std::to_string(kMaxFolderDepth) + " folders deep");
  }
  const std::string first = endpoint.treeURL(repoId, revision, path);
  const std::string shownFolder = path.empty() ? std::string("the repo root") : path;
  std::optional<std::string> next = first;
  std::set<std::string> requested;
  std::vector<RemoteFile> files;
  while (next) {
    if (!requested.insert(*next).second) {
      HFTreeLister::logger().warning(
          "Pagination cursor for " + (path.empty() ? "repo root" : path) + " repeats " +
          platform::net::withCredentialsHidden(*next) + "; stopping after " +
          std::to_string(requested.size()) + " page(s).");
      return files;
    }
    if (++budget.pages > kMaxPages) {
      refuseListing("it takes more than " + std::to_string(kMaxPages) + " pages");
    }
    const std::string pageURL = *next;
    const Page page = fetchPage(pageURL);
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
    std::optional<platform::json::JsonDocument> document;
    try {
      document.emplace(platform::json::JsonDocument::parse(page.body));
    } catch (const platform::json::JsonError& error) {
      refuseListing("the page of " + shownFolder + " is not JSON: " + error.what());
    }
    const auto root = document->root();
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
        HFTreeLister::logger().warning("Skipping " + *entryPath + ", listed in " + shownFolder +
                                       " but not inside it.");
        continue;
      }
      if (*type == "directory" || *type == "file")
        noteEntry(budget, *entryPath, *type == "directory");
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
        requirePlaceable(*entryPath);
        auto contentID = contentIDOf(entry);
        requireWellFormed(*entryPath, contentID);
        files.push_back(RemoteFile{*entryPath, sizeOf(entry["size"]), std::move(contentID)});
      }
    }
    next = followingPage(page, pageURL, first, shownFolder);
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
