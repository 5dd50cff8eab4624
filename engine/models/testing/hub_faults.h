#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/models/download_config.h"
#include "engine/models/testing/test_files.h"
#include "platform/net/digest.h"
#include "platform/net/testing/test_hub.h"

// The faults a hostile or broken hub can put into one fetch, and how a loopback hub serves
// each, so that every kind of fetch meets the same list.
namespace corvane::testing {

enum class HubFault {
  oversizedBody,   // more bytes than the listing gives
  endlessBody,     // bytes without end, no length
  htmlPage,        // an error page with status 200
  truncatedBody,   // fewer bytes than the listing gives
  stalledBody,     // the answer starts, then nothing more comes
  duplicateEntry,  // the listing names the file twice
  nulName,         // the listing names a file with a NUL in it
  linkAtPartial,   // a link planted where the partial file goes
  emptyPathPart,   // the listing first names the file with an empty part ("m//a"), other bytes
  trailingSlash,   // the listing first names the file with a trailing "/"
  zeroSizeDigest,  // the listing gives the size 0 beside the digest of the file's bytes
  failedListing,   // the listing answers 500 with an empty array
  spacedFolder,    // beside the file, a folder whose name holds a space
  // The file is listed with its size alone; its first transfer breaks off halfway, and the
  // resume is answered 206 with the file's first bytes again ("bytes 0-<rest - 1>/<size>").
  resumeFromWrongOffset,
  relativeNextLink,  // the listing pages one entry at a time, linked "</api/models/...>"
  fileNextLink,      // the listing's first page is empty and links "<file:///etc/passwd>"
  workingNames,      // beside the file, "<file>.partial", ".partial.etag", ".partial.lock", marker
  fileAndFolder,     // beside the file, "<file>/x.bin": its name is a file and a folder
  malformedDigest,   // the file's listed SHA-256 is "abc123"
  longName,          // beside the file, one whose name has 255 bytes
};

inline const char* faultName(HubFault fault) {
  switch (fault) {
    case HubFault::oversizedBody:
      return "oversized body";
    case HubFault::endlessBody:
      return "endless body";
    case HubFault::htmlPage:
      return "HTML page with status 200";
    case HubFault::truncatedBody:
      return "truncated body";
    case HubFault::stalledBody:
      return "stalled body";
    case HubFault::duplicateEntry:
      return "duplicate entry";
    case HubFault::nulName:
      return "NUL name";
    case HubFault::linkAtPartial:
      return "link at .partial";
    case HubFault::emptyPathPart:
      return "empty path part";
    case HubFault::trailingSlash:
      return "trailing slash";
    case HubFault::zeroSizeDigest:
      return "size 0 with a digest";
    case HubFault::failedListing:
      return "listing status 500 with []";
    case HubFault::spacedFolder:
      return "folder name with a space";
    case HubFault::resumeFromWrongOffset:
      return "resume answered from the wrong offset";
    case HubFault::relativeNextLink:
      return "relative next-page link";
    case HubFault::fileNextLink:
      return "file next-page link";
    case HubFault::workingNames:
      return "listed working names";
    case HubFault::fileAndFolder:
      return "name listed as file and folder";
    case HubFault::malformedDigest:
      return "malformed digest";
    case HubFault::longName:
      return "255-byte name";
  }
  return "";
}

inline std::vector<HubFault> allHubFaults() {
  return {HubFault::oversizedBody,    HubFault::endlessBody,
          HubFault::htmlPage,         HubFault::truncatedBody,
          HubFault::stalledBody,      HubFault::duplicateEntry,
          HubFault::nulName,          HubFault::linkAtPartial,
          HubFault::emptyPathPart,    HubFault::trailingSlash,
          HubFault::zeroSizeDigest,   HubFault::failedListing,
          HubFault::spacedFolder,     HubFault::resumeFromWrongOffset,
          HubFault::relativeNextLink, HubFault::fileNextLink,
          HubFault::workingNames,     HubFault::fileAndFolder,
          HubFault::malformedDigest,  HubFault::longName};
}

// The listings that cannot be used as they stand: refused, with the reason, before any file is
// fetched.
inline bool refusesTheListing(HubFault fault) {
  return fault == HubFault::fileNextLink || fault == HubFault::workingNames ||
         fault == HubFault::fileAndFolder || fault == HubFault::malformedDigest ||
         fault == HubFault::longName;
}

// The body faults, a failed listing and the listings refused fail the fetch; the others are met
// and the file still arrives whole.
inline bool failsTheFetch(HubFault fault) {
  return fault == HubFault::oversizedBody || fault == HubFault::endlessBody ||
         fault == HubFault::htmlPage || fault == HubFault::truncatedBody ||
         fault == HubFault::stalledBody || fault == HubFault::failedListing ||
         refusesTheListing(fault);
}

// The faults a hub puts into its listings rather than into a file's bytes: a fetch that lists
// nothing cannot meet them.
inline bool isListingFault(HubFault fault) {
  return fault == HubFault::duplicateEntry || fault == HubFault::nulName ||
         fault == HubFault::emptyPathPart || fault == HubFault::trailingSlash ||
         fault == HubFault::zeroSizeDigest || fault == HubFault::failedListing ||
         fault == HubFault::spacedFolder || fault == HubFault::relativeNextLink ||
         refusesTheListing(fault);
}

// The requests for the file of a fetch that survives the fault: one, or the three of a
// transfer cut short, a resume answered from the wrong offset, and the fresh start that follows
// at once.
inline std::size_t fileRequestsFor(HubFault fault) {
  return fault == HubFault::resumeFromWrongOffset ? 3 : 1;
}

// The names the working-names fault lists beside the file at `path` in `folder`.
inline std::vector<std::string> workingNamesBeside(const std::string& path,
                                                   const std::string& folder) {
  return {path + ".partial", path + ".partial.etag", path + ".partial.lock",
          (folder.empty() ? "" : folder + "/") + ".corvane-revision"};
}

// The file the long-name fault lists beside the file: a name of 255 bytes, which the file system
// holds but not with a download's working suffix.
inline std::string longNameBeside(const std::string& folder) {
  return (folder.empty() ? "" : folder + "/") + std::string(250, 'n') + ".json";
}

// A root file listed before "vocab.json", so that a paged root listing takes two pages.
inline constexpr const char* kEarlierRootFile = "a.json";

// The other spelling of `path` that a fault lists first, if it lists one: an empty part before
// the file's name (only a path in a folder has one), or a trailing "/".
inline std::optional<std::string> aliasOf(HubFault fault, const std::string& path) {
  if (fault == HubFault::trailingSlash) return path + "/";
  const auto slash = path.rfind('/');
  if (fault == HubFault::emptyPathPart && slash != std::string::npos) {
    return path.substr(0, slash) + "/" + path.substr(slash);
  }
  return std::nullopt;
}

// The bytes an alias spelling serves, where the hub has any: another file of the same size.
inline std::string aliasContent(const std::string& content) {
  return std::string(content.size(), '#');
}

// The file a folder whose name holds a space brings beside the listed folder's file.
inline std::string spacedFolderFile(const std::string& folder) {
  return (folder.empty() ? "" : folder + "/") + "with space/extra.json";
}
inline constexpr const char* kSpacedFolderContent = "{\"extra\": true}";

// What an oversized answer carries past the listed size. The hub counts a body only once it
// was sent whole, so a transfer that stopped at its bound leaves it uncounted.
inline constexpr std::size_t kOversizedExtra = std::size_t{4} << 20;
// What an endless answer may push into the socket buffers before a bounded transfer leaves.
inline constexpr std::size_t kBoundedTransferBytes = std::size_t{16} << 20;

// The name the NUL entry carries: a ".json" file, which the downloads' rules would keep.
inline std::string nulEntryName(const std::string& folder) {
  return (folder.empty() ? "" : folder + "/") + "evil\\u0000.json";
}

// A transfer watched by a watchdog that a stalled answer trips at its first tick; the others
// run without one, since their retry pauses pass in virtual time that it would race.
inline DownloadConfig configFor(HubFault fault) {
  DownloadConfig config;
  config.maxConcurrentFiles = 2;
  if (fault == HubFault::stalledBody) {
    config.minStallBytes = 1;
    config.stallWindow = 10;
  } else {
    config.minStallBytes = 0;
  }
  return config;
}

// Serves `content` at `path` of `repo` ("main") with the fault. `folder` is the folder whose
// listing names the file; `destination` is where the fetch puts it, and a link fault plants
// "<destination>.partial" (with a validator, so a resume would append) leading to `outside`.
inline void serveWithFault(platform::net::testing::TestHub& hub, HubFault fault,
                           const std::string& repo, const std::string& path,
                           const std::string& content, const std::string& folder,
                           const std::filesystem::path& destination,
                           const std::filesystem::path& outside) {
  using platform::net::testing::TestHttpResponse;
  using platform::net::testing::TestHub;
  const std::string target = TestHub::resolveTarget(repo, "main", path);
  hub.addFile(repo, "main", path, content);
  TestHttpResponse shape;
  switch (fault) {
    case HubFault::oversizedBody: {
      TestHub::FileOptions options;
      options.listedSize = static_cast<std::int64_t>(content.size());
      hub.addFile(repo, "main", path, content + std::string(kOversizedExtra, 'x'), options);
      break;
    }
    case HubFault::endlessBody:
      shape.endless = true;
      for (int attempt = 0; attempt < 4; ++attempt) hub.enqueueShaped(target, shape);
      break;
    case HubFault::htmlPage:
      for (int attempt = 0; attempt < 4; ++attempt) hub.enqueue(target, TestHub::htmlPage(200));
      break;
    case HubFault::truncatedBody: {
      TestHub::FileOptions options;
      options.listedSize = static_cast<std::int64_t>(2 * content.size());
      hub.addFile(repo, "main", path, content, options);
      break;
    }
    case HubFault::stalledBody:
      shape.stallAfterBytes = 0;
      for (int attempt = 0; attempt < 4; ++attempt) hub.enqueueShaped(target, shape);
      break;
    case HubFault::emptyPathPart:
    case HubFault::trailingSlash: {
      const auto alias = aliasOf(fault, path);
      if (!alias) break;
      const std::string sound = hub.treeBody(repo, "main", folder);
      std::string entry;
      if (fault == HubFault::emptyPathPart) {
        hub.addFile(repo, "main", *alias, aliasContent(content));
        entry = hub.listingEntry(repo, "main", *alias);
      } else {
        entry = hub.listingEntry(repo, "main", path);
        entry.replace(entry.find("\"path\":\"" + path + "\""), 9 + path.size(),
                      "\"path\":\"" + *alias + "\"");
      }
      // Listed first, so that a download meets the other spelling before the file's own.
      TestHttpResponse listing = TestHub::status(200, "[" + entry + "," + sound.substr(1));
      listing.headers.set("Content-Type", "application/json");
      hub.enqueue(TestHub::treeTarget(repo, "main", folder), listing);
      break;
    }
    case HubFault::zeroSizeDigest: {
      TestHub::FileOptions options;
      options.listedSize = 0;
      hub.addFile(repo, "main", path, content, options);
      break;
    }
    case HubFault::failedListing: {
      TestHttpResponse failed = TestHub::status(500, "[]");
      failed.headers.set("Content-Type", "application/json");
      hub.enqueue(TestHub::treeTarget(repo, "main", folder), failed);
      break;
    }
    case HubFault::spacedFolder:
      hub.addFile(repo, "main", spacedFolderFile(folder), kSpacedFolderContent);
      break;
    case HubFault::resumeFromWrongOffset: {
      TestHub::FileOptions sizeOnly;
      sizeOnly.listsId = false;
      hub.addFile(repo, "main", path, content, sizeOnly);
      const std::size_t half = content.size() / 2;
      shape.stallAfterBytes = half;
      shape.closeAtStall = true;
      hub.enqueueShaped(target, shape);
      // As many bytes as the rest holds, from the file's start, under the file's own validator
      // (as a server that honours "If-Range" sends them): appended, they make the listed size.
      const std::size_t rest = content.size() - half;
      platform::net::Digest digest(platform::net::DigestAlgorithm::sha256);
      digest.update(content);
      TestHttpResponse startAgain = TestHub::status(206, content.substr(0, rest));
      startAgain.headers.set("ETag", "\"" + platform::net::hexString(digest.finish()) + "\"");
      startAgain.headers.set("Content-Range", "bytes 0-" + std::to_string(rest - 1) + "/" +
                                                  std::to_string(content.size()));
      hub.enqueue(target, startAgain);
      break;
    }
    case HubFault::relativeNextLink:
      if (folder.empty()) hub.addFile(repo, "main", kEarlierRootFile, "{}");
      hub.setPageSize(1);
      hub.setPageLinkBase("");
      break;
    case HubFault::fileNextLink: {
      TestHttpResponse empty = TestHub::status(200, "[]");
      empty.headers.set("Content-Type", "application/json");
      empty.headers.set("Link", "<file:///etc/passwd>; rel=\"next\"");
      hub.enqueue(TestHub::treeTarget(repo, "main", folder), empty);
      break;
    }
    case HubFault::workingNames:
      for (const auto& name : workingNamesBeside(path, folder))
        hub.addFile(repo, "main", name, "x");
      break;
    case HubFault::fileAndFolder:
      hub.addFile(repo, "main", path + "/x.bin", "x");
      break;
    case HubFault::malformedDigest: {
      TestHub::FileOptions malformed;
      malformed.listedId = "abc123";
      hub.addFile(repo, "main", path, content, malformed);
      break;
    }
    case HubFault::longName:
      hub.addFile(repo, "main", longNameBeside(folder), "{}");
      break;
    case HubFault::duplicateEntry:
    case HubFault::nulName: {
      std::string body = hub.treeBody(repo, "main", folder);
      body.pop_back();  // "]"
      body += fault == HubFault::duplicateEntry
                  ? "," + hub.listingEntry(repo, "main", path)
                  : ",{\"type\":\"file\",\"size\":4,\"path\":\"" + nulEntryName(folder) + "\"}";
      TestHttpResponse listing = TestHub::status(200, body + "]");
      listing.headers.set("Content-Type", "application/json");
      hub.enqueue(TestHub::treeTarget(repo, "main", folder), listing);
      break;
    }
    case HubFault::linkAtPartial: {
      writeFile(outside, "someone else's file");
      std::filesystem::create_directories(destination.parent_path());
      std::filesystem::create_symlink(outside, destination.string() + ".partial");
      // The validator a resume would send: the hub's own, so it would append.
      writeFile(destination.string() + ".partial.etag", "\"any\"");
      break;
    }
  }
}

}  // namespace corvane::testing
