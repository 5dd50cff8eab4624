#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

#include "platform/clock/clock.h"
#include "platform/net/http_request.h"
#include "platform/net/http_response.h"
#include "platform/net/http_session.h"

namespace corvane {

using ByteProgress = std::function<void(std::int64_t bytesWritten, std::int64_t expectedTotal)>;
using ResponseObserver = std::function<void(const platform::net::HttpResponse&)>;

// What a transfer runs with besides its request: the stop token of the calling operation and
// the clock the stall watchdog ticks on.
struct TransferContext {
  std::stop_token stop;
  platform::clock::Clock* clock = nullptr;  // nullptr: the suspending clock

  platform::clock::Clock& clockOrDefault() const;
  // The clock the pauses between attempts wait on: `clock`, else the process's retry clock.
  platform::clock::Clock& retryClock() const;
};

namespace DownloadUtils {
// The clock of the pauses between attempts of transfers whose context names no clock; nullptr
// (at start): the suspending clock. The watchdogs keep their own. For hosts (tests among them)
// that let the pauses pass at their own pace.
void setDefaultRetryClock(platform::clock::Clock* clock);
}  // namespace DownloadUtils

// Streams one GET into `to`: a 2xx body is written there (appended after `resumeOffset` bytes
// for a 206, from byte 0 otherwise); any other body is dropped and its response returned. A 206
// whose "Content-Range" does not start at `resumeOffset`, or whose length disagrees with it, is
// refused before a byte is written, with DownloadError invalidArtifact.
// `to` is opened without following a link, and only a regular file is written. `session` only
// lends its configuration (proxies): each transfer runs on its own task.
// With minStallBytes > 0 and stallWindow > 0, a transfer that gets fewer than minStallBytes new
// bytes in a window is cancelled and fails with DownloadError stalled. With maxBytes > 0, a body
// that would make the file larger (announced or as it arrives) is stopped there and fails with
// DownloadError invalidArtifact.
// Throws DownloadError stalled, invalidArtifact or invalidResponse,
// std::filesystem::filesystem_error for the file, platform::CancellationError when stopped before
// the request, NetError otherwise.
platform::net::HttpResponse streamDownload(
    const platform::net::HttpRequest& request, const std::filesystem::path& to,
    std::int64_t resumeOffset, const std::string& path, std::int64_t minStallBytes,
    double stallWindow, std::int64_t maxBytes, const platform::net::HttpSession& session,
    const ByteProgress& onProgress, const ResponseObserver& onResponse,
    const TransferContext& context = {});

// One GET whose body, of any status, is kept in memory, with the same stall watchdog and a
// bound (maxBytes > 0) past which the transfer stops with DownloadError invalidArtifact. For
// listings and small files only. Throws as streamDownload does (no file errors).
platform::net::HttpResult fetchIntoMemory(const platform::net::HttpRequest& request,
                                          const std::string& path, std::int64_t minStallBytes,
                                          double stallWindow, std::int64_t maxBytes,
                                          const platform::net::HttpSession& session,
                                          const TransferContext& context = {});

}  // namespace corvane
