#include "platform/net/testing/test_hub.h"

#include <charconv>
#include <set>

#include "platform/net/digest.h"

namespace platform::net::testing {
namespace {

std::string key(const std::string& repo, const std::string& revision, const std::string& path) {
  return repo + "\n" + revision + "\n" + path;
}

std::string hexDigest(DigestAlgorithm algorithm, std::string_view prefix, std::string_view data) {
  Digest digest(algorithm);
  digest.update(prefix);
  digest.update(data);
  const auto bytes = digest.finish();
  return hexString(bytes);
}

std::string sha256Of(std::string_view data) { return hexDigest(DigestAlgorithm::sha256, {}, data); }

std::string blobIdOf(std::string_view data) {
  std::string header = "blob " + std::to_string(data.size());
  header.push_back('\0');
  return hexDigest(DigestAlgorithm::sha1, header, data);
}

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

// "first/rest" -> ("first", "rest"); no "/" -> (text, "").
std::pair<std::string, std::string> splitFirst(std::string_view text) {
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) return {std::string(text), {}};
  return {std::string(text.substr(0, slash)), std::string(text.substr(slash + 1))};
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path as the hub reads it: "%XX" escapes decoded, as a real server does.
std::string percentDecoded(std::string_view text) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
        hexValue(text[i + 2]) >= 0) {
      decoded.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
      i += 2;
    } else {
      decoded.push_back(text[i]);
    }
  }
  return decoded;
}

// What a link must escape of a folder name: the bytes a URL cannot hold as they are.
std::string percentEncoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7f || c == '%' || c == '?' || c == '#') {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0xf];
    } else {
      encoded += c;
    }
  }
  return encoded;
}

TestHttpResponse applyShape(TestHttpResponse response, const TestHttpResponse& shape) {
  response.chunkBytes = shape.chunkBytes;
  response.chunkDelay = shape.chunkDelay;
  response.stallAfterBytes = shape.stallAfterBytes;
  response.closeAtStall = shape.closeAtStall;
  response.endless = shape.endless;
  response.sendContentLength = shape.sendContentLength;
  return response;
}

}  // namespace

TestHub::TestHub() : server_([this](const TestHttpRequest& request) { return answer(request); }) {}

std::string TestHub::otherHostBaseURL() const {
  return "http://localhost:" + std::to_string(server_.port());
}

void TestHub::addFile(const std::string& repo, const std::string& revision, const std::string& path,
                      std::string content, FileOptions options) {
  if (options.etag.empty()) options.etag = "\"" + sha256Of(content) + "\"";
  std::lock_guard lock(mutex_);
  files_[key(repo, revision, path)] = File{std::move(content), std::move(options)};
}

void TestHub::changeFile(const std::string& repo, const std::string& revision,
                         const std::string& path, std::string content) {
  std::lock_guard lock(mutex_);
  File& file = files_.at(key(repo, revision, path));
  file.options.etag = "\"" + sha256Of(content) + "\"";
  file.content = std::move(content);
}

void TestHub::setPageSize(std::size_t entries) {
  std::lock_guard lock(mutex_);
  pageSize_ = entries;
}

void TestHub::setPageLinkBase(const std::string& base) {
  std::lock_guard lock(mutex_);
  pageLinkBase_ = base;
}

std::string TestHub::resolveURL(const std::string& repo, const std::string& revision,
                                const std::string& path) const {
  return baseURL() + resolveTarget(repo, revision, path);
}

std::string TestHub::resolveTarget(const std::string& repo, const std::string& revision,
                                   const std::string& path) {
  return "/" + repo + "/resolve/" + revision + "/" + path;
}

std::string TestHub::treeTarget(const std::string& repo, const std::string& revision,
                                const std::string& path) {
  return "/api/models/" + repo + "/tree/" + revision + (path.empty() ? "" : "/" + path);
}

void TestHub::enqueue(const std::string& target, TestHttpResponse response) {
  std::lock_guard lock(mutex_);
  scripted_[target].push_back(Scripted{std::move(response), false});
}

void TestHub::enqueueShaped(const std::string& target, TestHttpResponse shape) {
  std::lock_guard lock(mutex_);
  scripted_[target].push_back(Scripted{std::move(shape), true});
}

std::vector<TestHttpRequest> TestHub::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<TestHttpRequest> TestHub::requestsFor(const std::string& target) const {
  std::lock_guard lock(mutex_);
  std::vector<TestHttpRequest> matching;
  for (const auto& request : requests_) {
    if (request.target == target) matching.push_back(request);
  }
  return matching;
}

void TestHub::clearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

TestHttpResponse TestHub::status(int code, std::string body) {
  TestHttpResponse response;
  response.status = code;
  response.body = std::move(body);
  return response;
}

TestHttpResponse TestHub::rateLimited(int code, const std::string& retryAfter) {
  TestHttpResponse response = status(code, "{\"error\":\"rate limited\"}");
  response.headers.set("Content-Type", "application/json");
  if (!retryAfter.empty()) response.headers.set("Retry-After", retryAfter);
  return response;
}

TestHttpResponse TestHub::htmlPage(int code) {
  TestHttpResponse response = status(code,
                                     "<!DOCTYPE html>\n<html><head><title>Error</title></head>"
                                     "<body><h1>Something went wrong</h1></body></html>\n");
  response.headers.set("Content-Type", "text/html; charset=utf-8");
  return response;
}

TestHttpResponse TestHub::answer(const TestHttpRequest& request) {
  std::optional<TestHttpResponse> shape;
  std::unique_lock lock(mutex_);
  requests_.push_back(request);
  if (auto found = scripted_.find(request.target);
      found != scripted_.end() && !found->second.empty()) {
    Scripted next = std::move(found->second.front());
    found->second.pop_front();
    if (!next.shapeOnly) return next.response;
    shape = std::move(next.response);
  }

  std::string target = request.target;
  std::size_t cursor = 0;
  bool recursive = false;
  if (const auto query = target.find('?'); query != std::string::npos) {
    std::string_view rest = std::string_view(target).substr(query + 1);
    while (!rest.empty()) {
      const auto amp = rest.find('&');
      const std::string_view parameter = rest.substr(0, amp);
      if (parameter.starts_with("cursor=")) {
        std::from_chars(parameter.data() + 7, parameter.data() + parameter.size(), cursor);
      } else if (parameter == "recursive=true") {
        recursive = true;
      }
      rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    }
    target.resize(query);
  }
  target = percentDecoded(target);

  constexpr std::string_view kApi = "/api/models/";
  if (target.starts_with(kApi)) {
    const std::string rest = target.substr(kApi.size());
    const auto tree = rest.find("/tree/");
    if (tree != std::string::npos) {
      const auto [revision, dir] = splitFirst(std::string_view(rest).substr(tree + 6));
      return answerTree(rest.substr(0, tree), revision, dir, cursor, recursive);
    }
  } else if (const auto resolve = target.find("/resolve/"); resolve != std::string::npos) {
    const std::string repo = target.substr(1, resolve - 1);
    const auto [revision, path] = splitFirst(std::string_view(target).substr(resolve + 9));
    if (auto file = files_.find(key(repo, revision, path)); file != files_.end()) {
      TestHttpResponse response = answerFile(file->second, request);
      return shape ? applyShape(std::move(response), *shape) : response;
    }
  }
  TestHttpResponse notFound = htmlPage(404);
  return notFound;
}

TestHttpResponse TestHub::answerFile(const File& file, const TestHttpRequest& request) const {
  TestHttpResponse response;
  const auto& options = file.options;
  response.headers.set("Content-Type", options.contentType);
  response.headers.set("Accept-Ranges", "bytes");
  if (options.sendETag) response.headers.set("ETag", options.etag);
  if (options.sendLastModified) response.headers.set("Last-Modified", options.lastModified);

  const auto range = request.headers.value("Range");
  const auto ifRange = request.headers.value("If-Range");
  const bool validatorHolds = !ifRange || (options.sendETag && *ifRange == options.etag) ||
                              (options.sendLastModified && *ifRange == options.lastModified);
  std::size_t from = 0;
  if (range && range->starts_with("bytes=") && range->back() == '-' && validatorHolds) {
    std::from_chars(range->data() + 6, range->data() + range->size() - 1, from);
    const std::size_t size = file.content.size();
    if (from >= size) {
      response.status = 416;
      response.headers.set("Content-Range", "bytes */" + std::to_string(size));
      return response;
    }
    response.status = 206;
    response.headers.set("Content-Range", "bytes " + std::to_string(from) + "-" +
                                              std::to_string(size - 1) + "/" +
                                              std::to_string(size));
  }
  response.body = file.content.substr(from);
  return response;
}

std::string TestHub::fileEntry(const std::string& path, const File& file) {
  const auto& options = file.options;
  const std::int64_t size =
      options.listedSize.value_or(static_cast<std::int64_t>(file.content.size()));
  if (!options.listsId) {
    return "{\"type\":\"file\",\"size\":" + std::to_string(size) + ",\"path\":" + jsonString(path) +
           "}";
  }
  std::string entry =
      "{\"type\":\"file\",\"oid\":\"" +
      (!options.lfs && options.listedId ? *options.listedId : blobIdOf(file.content)) +
      "\",\"size\":" + std::to_string(size) + ",\"path\":" + jsonString(path);
  if (options.lfs) {
    entry += ",\"lfs\":{\"oid\":\"" + options.listedId.value_or(sha256Of(file.content)) +
             "\",\"size\":" + std::to_string(size) + ",\"pointerSize\":134}";
  }
  return entry + "}";
}

std::string TestHub::treeBody(const std::string& repo, const std::string& revision,
                              const std::string& dir) const {
  std::lock_guard lock(mutex_);
  return answerTree(repo, revision, dir, 0, false).body;
}

std::string TestHub::listingEntry(const std::string& repo, const std::string& revision,
                                  const std::string& path) const {
  std::lock_guard lock(mutex_);
  return fileEntry(path, files_.at(key(repo, revision, path)));
}

TestHttpResponse TestHub::answerTree(const std::string& repo, const std::string& revision,
                                     const std::string& dir, std::size_t page,
                                     bool recursive) const {
  std::vector<std::string> entries;
  std::set<std::string> directories;
  const std::string prefix = key(repo, revision, "");
  for (const auto& [fileKey, file] : files_) {
    if (!fileKey.starts_with(prefix)) continue;
    const std::string path = fileKey.substr(prefix.size());
    if (!dir.empty() && !path.starts_with(dir + "/")) continue;
    const std::string below = dir.empty() ? path : path.substr(dir.size() + 1);
    if (const auto slash = below.find('/'); slash != std::string::npos) {
      // A recursive listing names every folder on the way and then the file itself.
      for (auto end = slash; end != std::string::npos;
           end = recursive ? below.find('/', end + 1) : std::string::npos) {
        const std::string child = (dir.empty() ? "" : dir + "/") + below.substr(0, end);
        if (directories.insert(child).second) {
          entries.push_back("{\"type\":\"directory\",\"oid\":\"" + std::string(40, '0') +
                            "\",\"size\":0,\"path\":" + jsonString(child) + "}");
        }
      }
      if (!recursive) continue;
    }
    entries.push_back(fileEntry(path, file));
  }
  if (entries.empty() && !dir.empty()) {
    TestHttpResponse missing = status(404, "{\"error\":\"Entry not found\"}");
    missing.headers.set("Content-Type", "application/json");
    return missing;
  }

  TestHttpResponse response;
  response.headers.set("Content-Type", "application/json");
  const std::size_t first = std::min(entries.size(), page * pageSize_);
  const std::size_t last = std::min(entries.size(), first + pageSize_);
  std::string body = "[";
  for (std::size_t i = first; i < last; ++i) {
    if (i > first) body += ",";
    body += entries[i];
  }
  response.body = body + "]";
  if (last < entries.size()) {
    const std::string base = pageLinkBase_.value_or(baseURL());
    response.headers.set("Link", "<" + base + percentEncoded(treeTarget(repo, revision, dir)) +
                                     (recursive ? "?recursive=true&cursor=" : "?cursor=") +
                                     std::to_string(page + 1) + ">; rel=\"next\"");
  }
  return response;
}

}  // namespace platform::net::testing
