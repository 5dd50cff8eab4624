#pragma once

#include <exception>
#include <string>
#include <utility>

#include "engine/models/hub_log.h"
#include "engine/models/retry_policy.h"
#include "engine/models/stream_download.h"
#include "platform/error/error.h"

namespace corvane::DownloadUtils {

namespace detail {
// What to do after attempt `attempt` failed with `error`: nothing (throw `failure`), or the
// pause in seconds, after logging the retry warning.
struct RetryDecision {
  std::exception_ptr failure;  // the error to throw or report (a hint unwrapped)
  double pause = 0;
  bool retry = false;
};
RetryDecision decideRetry(const std::string& label, int attempt, int maxAttempts, double baseDelay,
                          const AppLogger& logger, const std::exception_ptr& error);
}  // namespace detail

// Runs `operation(attempt)` (attempts counted from 1) until it returns, retrying failures that
// RetryPolicy::isRetryable accepts after baseDelay x 2^(attempt-1) seconds, or the server's
// Retry-After (at most 30 s) when longer. The last error, or the first one that is not
// transient, is thrown (a RetryAfterHint unwrapped). A stop request during a pause throws
// platform::CancellationError. Pauses run on the context's retry clock.
template <typename Operation>
auto withRetry(const std::string& label, int maxAttempts, double baseDelay, const AppLogger& logger,
               Operation&& operation, const TransferContext& context = {})
    -> decltype(operation(1)) {
  for (int attempt = 1;; ++attempt) {
    try {
      return operation(attempt);
    } catch (...) {
      const detail::RetryDecision decision = detail::decideRetry(
          label, attempt, maxAttempts, baseDelay, logger, std::current_exception());
      if (!decision.retry) std::rethrow_exception(decision.failure);
      if (!context.retryClock().sleepFor(platform::clock::seconds(decision.pause), context.stop)) {
        throw platform::CancellationError();
      }
    }
  }
}

}  // namespace corvane::DownloadUtils
