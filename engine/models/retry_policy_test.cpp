#include "engine/models/retry_policy.h"

#include <gtest/gtest.h>

#include <system_error>

#include "engine/models/download_error.h"
#include "platform/net/http_response.h"
#include "platform/net/net_error.h"

namespace corvane {
namespace {

using platform::net::HttpStatusError;
using platform::net::NetError;
using platform::net::NetErrorKind;

template <typename E>
std::exception_ptr wrap(E error) {
  return std::make_exception_ptr(std::move(error));
}

std::exception_ptr failedWith(std::exception_ptr underlying) {
  return wrap(DownloadError::downloadFailed("f", std::move(underlying)));
}

std::exception_ptr nestedIn(std::exception_ptr inner) {
  try {
    try {
      std::rethrow_exception(inner);
    } catch (...) {
      std::throw_with_nested(std::runtime_error("outer"));
    }
  } catch (...) {
    return std::current_exception();
  }
}

TEST(RetryPolicyTest, RetryableIsTrueExactlyForTransientFailures) {
  const struct {
    const char* name;
    std::exception_ptr error;
    bool retryable;
  } cases[] = {
      {"5xx 503", failedWith(wrap(HttpStatusError(503))), true},
      {"5xx 500", failedWith(wrap(HttpStatusError(500))), true},
      {"5xx 599", failedWith(wrap(HttpStatusError(599))), true},
      {"404", failedWith(wrap(HttpStatusError(404))), false},
      {"600", failedWith(wrap(HttpStatusError(600))), false},
      {"other domain 503", failedWith(wrap(std::system_error(503, std::generic_category()))),
       false},
      {"timed out", wrap(NetError(NetErrorKind::timedOut, "t")), true},
      {"cannot find host", wrap(NetError(NetErrorKind::cannotFindHost, "t")), true},
      {"cannot connect", wrap(NetError(NetErrorKind::cannotConnectToHost, "t")), true},
      {"connection lost", wrap(NetError(NetErrorKind::networkConnectionLost, "t")), true},
      {"dns", wrap(NetError(NetErrorKind::dnsLookupFailed, "t")), true},
      {"unavailable", wrap(NetError(NetErrorKind::resourceUnavailable, "t")), true},
      {"offline", wrap(NetError(NetErrorKind::notConnectedToInternet, "t")), true},
      {"tls", wrap(NetError(NetErrorKind::secureConnectionFailed, "t")), true},
      {"bad certificate", wrap(NetError(NetErrorKind::serverCertificateUntrusted, "t")), false},
      {"cancelled", wrap(NetError(NetErrorKind::cancelled, "t")), false},
      {"rate limited", wrap(DownloadError::rateLimited(429, "m")), true},
      {"invalid artifact", wrap(DownloadError::invalidArtifact("f", "r")), true},
      {"stalled", wrap(DownloadError::stalled("f", 1)), true},
      {"model not found", wrap(DownloadError::modelNotFound("f")), false},
      {"html", wrap(DownloadError::htmlErrorResponse("f", "s")), false},
      {"network disabled", wrap(DownloadError::networkDisabled("o")), false},
      {"model missing", wrap(DownloadError::modelMissing("r", {})), false},
      {"invalid response", wrap(DownloadError::invalidResponse()), false},
      {"hint itself",
       wrap(RetryPolicy::RetryAfterHint(wrap(DownloadError::rateLimited(429, "m")), 1)), false},
      {"task cancellation", wrap(platform::CancellationError()), false},
      {"anything else", wrap(std::runtime_error("x")), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RetryPolicy::isRetryable(c.error), c.retryable) << c.name;
  }
}

TEST(RetryPolicyTest, CancellationIsFoundAnywhereInTheChain) {
  const struct {
    const char* name;
    std::exception_ptr error;
    bool cancellation;
  } cases[] = {
      {"task cancellation", wrap(platform::CancellationError()), true},
      {"transfer cancelled", wrap(NetError(NetErrorKind::cancelled, "c")), true},
      {"operation cancelled",
       wrap(std::system_error(std::make_error_code(std::errc::operation_canceled))), true},
      {"cancelled under another error", nestedIn(wrap(NetError(NetErrorKind::cancelled, "c"))),
       true},
      {"cancelled two levels down",
       nestedIn(failedWith(wrap(NetError(NetErrorKind::cancelled, "c")))), true},
      {"stall is not a cancellation", wrap(DownloadError::stalled("f", 120)), false},
      {"timeout", wrap(NetError(NetErrorKind::timedOut, "t")), false},
      {"chain without a match", nestedIn(nestedIn(wrap(std::runtime_error("x")))), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RetryPolicy::isCancellation(c.error), c.cancellation) << c.name;
  }
}

TEST(RetryPolicyTest, RetryAfterReadsSecondsOrAnHttpDate) {
  const auto now = std::chrono::system_clock::from_time_t(1445412480);  // 21 Oct 2015 07:28:00
  const struct {
    const char* value;
    std::optional<double> delay;
  } cases[] = {
      {"120", 120.0},
      {"7", 7.0},
      {"2.5", 2.5},
      {"-5", 0.0},
      {" 120", std::nullopt},
      {"120 ", std::nullopt},
      {"soon", std::nullopt},
      {"", std::nullopt},
      {"Wed, 21 Oct 2015 07:28:10 GMT", 10.0},
      {"Wed, 21 Oct 2015 07:27:00 GMT", 0.0},
      {"Wed, 21 Foo 2015 07:28:10 GMT", std::nullopt},
      // Past the clock's own range (about 2262): still a delay, not a wrapped one.
      {"Fri, 31 Dec 9999 23:59:59 GMT", 251956888319.0},
  };
  for (const auto& c : cases) {
    platform::net::HttpResponse response;
    response.headers.set("Retry-After", c.value);
    EXPECT_EQ(RetryPolicy::retryAfterDelay(response, now), c.delay) << "'" << c.value << "'";
  }
  EXPECT_EQ(RetryPolicy::retryAfterDelay(platform::net::HttpResponse{}, now), std::nullopt);
}

}  // namespace
}  // namespace corvane
