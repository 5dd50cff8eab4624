#pragma once

#include <chrono>
#include <exception>
#include <optional>

#include "platform/error/error.h"

namespace platform::net {
struct HttpResponse;
}

namespace corvane::RetryPolicy {

// A rate-limited failure together with the delay (seconds, never negative, not capped) the
// server asked for in "Retry-After". The retry loop waits for it and throws `underlying`.
class RetryAfterHint : public platform::Error {
 public:
  RetryAfterHint(std::exception_ptr underlying, double retryAfter);

  const std::exception_ptr& underlying() const { return underlying_; }
  double retryAfter() const { return retryAfter_; }

 private:
  std::exception_ptr underlying_;
  double retryAfter_;
};

// Transient failures, worth another attempt: the transport errors timed out, cannot find or
// connect to host, connection lost, DNS failure, resource unavailable, not connected and secure
// connection failed; DownloadError rateLimited, invalidArtifact and stalled; downloadFailed
// with an HTTP 5xx underneath. Never a cancellation, never a RetryAfterHint itself.
bool isRetryable(const std::exception_ptr& error);

// A stop request (platform::CancellationError), a cancelled transfer (NetError cancelled) or a
// cancelled operation (std::system_error ECANCELED), directly or anywhere in the chain of
// nested exceptions and DownloadError underlying errors.
bool isCancellation(const std::exception_ptr& error);

// The delay a rate-limited response asks for in "Retry-After": seconds (negative gives 0), or
// an HTTP date less `now` (past gives 0). Nothing when absent or unreadable.
std::optional<double> retryAfterDelay(
    const platform::net::HttpResponse& response,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace corvane::RetryPolicy
