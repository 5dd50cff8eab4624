#include "engine/models/with_retry.h"

#include <algorithm>
#include <cmath>

#include "engine/models/download_error.h"
#include "platform/text/number_text.h"

namespace corvane::DownloadUtils::detail {
namespace {

constexpr double kServerDelayCap = 30;
constexpr double kGrowth = 2;

}  // namespace

RetryDecision decideRetry(const std::string& label, int attempt, int maxAttempts, double baseDelay,
                          const AppLogger& logger, const std::exception_ptr& error) {
  std::exception_ptr failure = error;
  double requested = 0;
  try {
    std::rethrow_exception(error);
  } catch (const RetryPolicy::RetryAfterHint& hint) {
    failure = hint.underlying();
    requested = hint.retryAfter();
  } catch (...) {
  }
  if (attempt >= maxAttempts || !RetryPolicy::isRetryable(failure)) {
    return RetryDecision{failure, 0, false};
  }
  const double backoff = baseDelay * std::pow(kGrowth, attempt - 1);
  const double floor = std::min(requested, kServerDelayCap);
  const double pause = backoff <= floor ? floor : backoff;
  logger.warning("Download attempt " + std::to_string(attempt) + " for " + label +
                 " failed: " + localizedDescription(failure) + ". Retrying in " +
                 platform::text::fixedPointText(pause, 1) + "s" +
                 (floor > backoff ? " (server Retry-After)" : "") + ".");
  return RetryDecision{failure, pause, true};
}

}  // namespace corvane::DownloadUtils::detail
