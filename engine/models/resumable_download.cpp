#include "engine/models/resumable_download.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <system_error>

#include "engine/models/download_error.h"
#include "engine/models/hub_log.h"
#include "engine/models/hub_request.h"
#include "engine/models/retry_policy.h"
#include "platform/files/atomic_file.h"
#include "platform/net/digest.h"
#include "platform/net/net_error.h"
#include "platform/net/network_text.h"
#include "platform/text/utf8.h"

namespace corvane::DownloadUtils {
namespace {

namespace fs = std::filesystem;

std::string lowerAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string trimmed(const std::string& text) {
  const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
  auto begin = std::find_if_not(text.begin(), text.end(), isSpace);
  auto end = std::find_if_not(text.rbegin(), text.rend(), isSpace).base();
  return begin < end ? std::string(begin, end) : std::string();
}

// The sidecar's text; nothing when it is missing, unreadable or not UTF-8.
std::optional<std::string> readSidecar(const fs::path& sidecar) {
  std::ifstream stream(sidecar, std::ios::binary);
  if (!stream) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  if (stream.bad() || !platform::text::isValidUtf8(text)) return std::nullopt;
  return text;
}

void removeQuietly(const fs::path& file) {
  std::error_code ignored;
  fs::remove(file, ignored);
}

void throwRateLimited(const platform::net::HttpResponse& response, const std::string& what) {
  const int status = response.statusCode;
  auto error = DownloadError::rateLimited(
      status, "Rate limited while " + what + " (HTTP " + std::to_string(status) + ")");
  if (const auto delay = RetryPolicy::retryAfterDelay(response)) {
    throw RetryPolicy::RetryAfterHint(std::make_exception_ptr(error), *delay);
  }
  throw error;
}

bool isLowerHex(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A partial file is ours: a link or anything else planted at its name is removed (the link
// itself, never its target) and the download starts over.
void discardUnlessRegular(const fs::path& partial, const std::string& path) {
  std::error_code error;
  const auto status = fs::symlink_status(partial, error);
  if (error || !fs::exists(status) || fs::is_regular_file(status)) return;
  logger().warning("Removing " + partial.filename().string() + ", which is not a regular file, " +
                   "before downloading " + path);
  fs::remove_all(partial, error);
  removeQuietly(fs::path(partial.string() + ".etag"));
}

}  // namespace

std::int64_t fileSize(const fs::path& file) {
  std::error_code error;
  if (!fs::is_regular_file(fs::symlink_status(file, error))) return 0;
  const auto size = fs::file_size(file, error);
  return error ? 0 : static_cast<std::int64_t>(size);
}

void discardPartial(const fs::path& partial) {
  removeQuietly(partial);
  removeQuietly(fs::path(partial.string() + ".etag"));
}

std::optional<std::string> resumeValidator(const platform::net::HttpResponse& response) {
  if (const auto etag = response.headers.value("ETag"); etag && !etag->starts_with("W/")) {
    return etag;
  }
  return response.headers.value("Last-Modified");
}

void saveResumeValidator(const platform::net::HttpResponse& response, const fs::path& sidecar) {
  if (!response.isSuccess() || response.statusCode == 206) return;
  if (const auto validator = resumeValidator(response)) {
    try {
      platform::files::writeFileAtomically(sidecar, *validator);
    } catch (const std::exception&) {
      // Without a sidecar the next attempt starts over; nothing else is lost.
    }
  } else {
    removeQuietly(sidecar);
  }
}

void validateArtifact(const fs::path& file, const platform::net::HttpResponse* response,
                      const std::string& path, std::int64_t expectedSize) {
  if (response != nullptr) {
    if (const auto type = response->headers.value("Content-Type")) {
      const std::string lower = lowerAscii(*type);
      if (lower.find("text/html") != std::string::npos) {
        throw DownloadError::invalidArtifact(path, "server returned Content-Type: " + lower);
      }
    }
  }
  std::error_code error;
  const auto status = fs::status(file, error);
  const auto size = !error && fs::is_regular_file(status) ? fs::file_size(file, error) : 0;
  if (error || size == 0) throw DownloadError::invalidArtifact(path, "empty file");

  if (std::ifstream stream(file, std::ios::binary); stream) {
    char head[512];
    stream.read(head, sizeof head);
    if (looksLikeHTML(std::string_view(head, static_cast<std::size_t>(stream.gcount())))) {
      throw DownloadError::invalidArtifact(path, "response body begins with HTML markup");
    }
  }
  if (expectedSize > 0 && static_cast<std::int64_t>(size) != expectedSize) {
    throw DownloadError::invalidArtifact(path, "size mismatch (expected " +
                                                   std::to_string(expectedSize) + " bytes, got " +
                                                   std::to_string(size) + ")");
  }
}

void verifyContent(const fs::path& file, const RemoteFile::ContentID& contentID,
                   const std::string& path) {
  const bool sha256 = contentID.kind == RemoteFile::ContentID::Kind::lfsSHA256;
  const char* name = sha256 ? "sha256" : "git blob";
  const std::string expected = lowerAscii(contentID.value);
  if (expected.size() != (sha256 ? 64u : 40u) || !isLowerHex(expected)) {
    throw DownloadError::invalidArtifact(
        path, std::string("listed ") + name + " id is malformed: " + contentID.value);
  }
  const std::string actual =
      sha256 ? platform::net::fileDigestHex(file, platform::net::DigestAlgorithm::sha256)
             : platform::net::gitBlobIdHex(file);
  if (actual != expected) {
    throw DownloadError::invalidArtifact(path, std::string("content digest mismatch (expected ") +
                                                   name + " " + expected + ", got " + actual + ")");
  }
}

fs::path resumableDownload(int attempt, const std::string& path,
                           const platform::net::HttpRequest& request, const fs::path& partial,
                           const fs::path& sidecar, std::int64_t expectedSize,
                           const DownloadConfig& config, const platform::net::HttpSession& session,
                           const ByteProgress& onProgress,
                           const std::optional<RemoteFile::ContentID>& contentID,
                           const TransferContext& context, std::int64_t unlistedLimit) {
  if (offlineMode()) throw DownloadError::networkDisabled("download(" + path + ")");
  discardUnlessRegular(partial, path);

  const auto checkComplete = [&](const platform::net::HttpResponse* response) {
    validateArtifact(partial, response, path, expectedSize);
    if (contentID) verifyContent(partial, *contentID, path);
  };

  platform::net::HttpRequest attemptRequest = request;
  const std::int64_t existing = fileSize(partial);
  const auto sidecarText = readSidecar(sidecar);
  std::int64_t resumeOffset = 0;
  if (!sidecarText) {
    if (existing != 0) discardPartial(partial);
  } else if (existing != 0) {
    const std::string validator = trimmed(*sidecarText);
    if (validator.empty()) {
      discardPartial(partial);
    } else if (expectedSize > 0 && existing >= expectedSize) {
      // The last attempt may have finished the bytes but not the checks.
      try {
        checkComplete(nullptr);
        removeQuietly(sidecar);
        return partial;
      } catch (const std::exception&) {
        discardPartial(partial);
      }
    } else {
      resumeOffset = existing;
      attemptRequest.headers.set("Range", "bytes=" + std::to_string(existing) + "-");
      attemptRequest.headers.set("If-Range", validator);
      logger().info("Resuming " + path + " from byte " + std::to_string(existing) + " (attempt " +
                    std::to_string(attempt) + ")");
    }
  }

  bool partialAnswer = false;
  const auto transfer = [&](const platform::net::HttpRequest& sent, std::int64_t offset) {
    try {
      return streamDownload(
          sent, partial, offset, path, config.minStallBytes, config.stallWindow,
          expectedSize > 0 ? expectedSize : unlistedLimit, session, onProgress,
          [&](const platform::net::HttpResponse& r) {
            partialAnswer = r.statusCode == 206;
            saveResumeValidator(r, sidecar);
          },
          context);
    } catch (const DownloadError& error) {
      // A body past its bound, or a partial answer that does not continue the file, is not the
      // file: nothing of it is worth resuming.
      if (error.kind() == DownloadErrorKind::invalidArtifact) discardPartial(partial);
      throw;
    }
  };
  platform::net::HttpResponse response;
  try {
    response = transfer(attemptRequest, resumeOffset);
  } catch (const DownloadError& error) {
    if (resumeOffset == 0 || !partialAnswer || error.kind() != DownloadErrorKind::invalidArtifact) {
      throw;
    }
    // The server answered the resume with bytes that do not fit the partial file. Nothing is
    // wrong with the transfer itself, so the file starts over at once, as a whole.
    logger().warning("Starting " + path +
                     " over from byte 0: " + platform::net::withControlsEscaped(error.reason()));
    response = transfer(request, 0);
  }

  const int status = response.statusCode;
  if (status == 429 || status == 503) throwRateLimited(response, "downloading " + path);
  if (status == 416) {
    discardPartial(partial);
    throw DownloadError::invalidArtifact(path, "server rejected resume range (416)");
  }
  if (!response.isSuccess()) {
    throw DownloadError::downloadFailed(
        path, std::make_exception_ptr(platform::net::HttpStatusError(status)));
  }
  try {
    checkComplete(&response);
  } catch (...) {
    discardPartial(partial);
    throw;
  }
  removeQuietly(sidecar);
  return partial;
}

}  // namespace corvane::DownloadUtils
