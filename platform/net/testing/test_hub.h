#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/testing/loopback_http_server.h"

namespace platform::net::testing {

// A stand-in for the model hub on the loopback interface, started by the test that owns it.
//
//   GET /<repo>/resolve/<revision>/<path>           file bytes; "ETag" (strong, quoted) and
//       "Last-Modified"; "Range: bytes=N-" answers 206 with "Content-Range", or 416 when N is
//       at or past the end; an "If-Range" that is not the current ETag gets the whole file (200).
//   GET /api/models/<repo>/tree/<revision>[/<dir>]  the directory's direct entries as the hub's
//       JSON array ({"type","path","size","oid", and "lfs":{"oid","size"} for LFS files}),
//       `pageSize` entries per page, later pages linked by `Link: <url>; rel="next"`. With
//       "recursive=true" in the query, every folder and file below the directory.
//   Anything else: 404 with an HTML page.
//
// Paths are read with their "%XX" escapes decoded. Scripted answers (enqueue) are served first,
// in order, for their exact target as sent; every request is recorded with its headers.
// Repositories and revisions are plain path segments
// ("org/name" holds one "/").
class TestHub {
 public:
  struct FileOptions {
    bool lfs = true;                      // listed with an "lfs" object (SHA-256), else a blob id
    bool listsId = true;                  // false: listed with its size alone, no id at all
    std::optional<std::string> listedId;  // overrides the listed id (a wrong digest)
    std::optional<std::int64_t> listedSize;  // overrides the listed size
    std::string etag;                        // default: "\"<sha256 of content>\""
    bool sendETag = true;
    std::string lastModified = "Wed, 21 Oct 2015 07:28:00 GMT";
    bool sendLastModified = true;
    std::string contentType = "application/octet-stream";
  };

  TestHub();

  std::string baseURL() const { return server_.baseURL(); }
  // The same server under the host name "localhost": another host as far as URLs go.
  std::string otherHostBaseURL() const;
  LoopbackHttpServer& server() { return server_; }

  void addFile(const std::string& repo, const std::string& revision, const std::string& path,
               std::string content, FileOptions options);
  void addFile(const std::string& repo, const std::string& revision, const std::string& path,
               std::string content) {
    addFile(repo, revision, path, std::move(content), FileOptions{});
  }
  // Replaces a file's content (and its default ETag).
  void changeFile(const std::string& repo, const std::string& revision, const std::string& path,
                  std::string content);
  void setPageSize(std::size_t entries);
  // Next-page links of tree listings start with this base (default: the hub's own base; an
  // empty base gives links relative to the hub, "</api/models/...?cursor=N>").
  void setPageLinkBase(const std::string& base);

  // The body of a folder's first listing page (without "recursive"), to script listings from.
  std::string treeBody(const std::string& repo, const std::string& revision,
                       const std::string& dir) const;
  // The JSON entry the tree listing gives for a file, to build scripted listings from.
  std::string listingEntry(const std::string& repo, const std::string& revision,
                           const std::string& path) const;

  // The URL forms the hub answers.
  std::string resolveURL(const std::string& repo, const std::string& revision,
                         const std::string& path) const;
  static std::string resolveTarget(const std::string& repo, const std::string& revision,
                                   const std::string& path);
  static std::string treeTarget(const std::string& repo, const std::string& revision,
                                const std::string& path);

  // Served (once) before the normal answer for exactly this target (path and query).
  void enqueue(const std::string& target, TestHttpResponse response);
  // Serves the normal answer of a file but throttled, stalled or cut as `shape` says (its
  // status, headers and body are ignored), once.
  void enqueueShaped(const std::string& target, TestHttpResponse shape);

  std::vector<TestHttpRequest> requests() const;
  std::vector<TestHttpRequest> requestsFor(const std::string& target) const;
  void clearRequests();

  // Common scripted answers.
  static TestHttpResponse status(int code, std::string body = {});
  static TestHttpResponse rateLimited(int code, const std::string& retryAfter);
  static TestHttpResponse htmlPage(int code);

 private:
  struct File {
    std::string content;
    FileOptions options;
  };
  struct Scripted {
    TestHttpResponse response;
    bool shapeOnly = false;
  };

  TestHttpResponse answer(const TestHttpRequest& request);
  TestHttpResponse answerFile(const File& file, const TestHttpRequest& request) const;
  TestHttpResponse answerTree(const std::string& repo, const std::string& revision,
                              const std::string& dir, std::size_t page, bool recursive) const;
  static std::string fileEntry(const std::string& path, const File& file);

  mutable std::mutex mutex_;
  std::map<std::string, File> files_;  // key: repo + "\n" + revision + "\n" + path
  std::map<std::string, std::deque<Scripted>> scripted_;
  std::vector<TestHttpRequest> requests_;
  std::size_t pageSize_ = 1000;
  std::optional<std::string> pageLinkBase_;
  LoopbackHttpServer server_;  // last: stops before the state it reads goes
};

}  // namespace platform::net::testing
