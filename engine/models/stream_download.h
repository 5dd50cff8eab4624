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
};

// Streams one GET into `to`: a 2xx body is written there (appended after `resumeOffset` bytes
// for a 206, from byte 0 otherwise); any other body is dropped and its response returned.
// `session` only lends its configuration (proxies): each transfer runs on its own task.
// With minStallBytes > 0 and stallWindow > 0, a transfer that gets fewer than minStallBytes new
// bytes in a window is cancelled and fails with DownloadError stalled.
// Throws DownloadError stalled or invalidResponse, std::filesystem::filesystem_error for the
// file, platform::CancellationError when stopped before the request, NetError otherwise.
platform::net::HttpResponse streamDownload(
    const platform::net::HttpRequest& request, const std::filesystem::path& to,
    std::int64_t resumeOffset, const std::string& path, std::int64_t minStallBytes,
    double stallWindow, const platform::net::HttpSession& session, const ByteProgress& onProgress,
    const ResponseObserver& onResponse, const TransferContext& context = {});

}  // namespace corvane
