#include "engine/models/retry_policy.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>

#include "engine/models/download_error.h"
#include "platform/net/http_response.h"
#include "platform/net/net_error.h"

namespace corvane::RetryPolicy {
namespace {

using platform::net::NetErrorKind;

bool isTransientTransport(NetErrorKind kind) {
  switch (kind) {
    case NetErrorKind::timedOut:
    case NetErrorKind::cannotFindHost:
    case NetErrorKind::cannotConnectToHost:
    case NetErrorKind::networkConnectionLost:
    case NetErrorKind::dnsLookupFailed:
    case NetErrorKind::resourceUnavailable:
    case NetErrorKind::notConnectedToInternet:
    case NetErrorKind::secureConnectionFailed:
      return true;
    default:
      return false;
  }
}

bool isServerErrorStatus(const std::exception_ptr& underlying) {
  if (!underlying) return false;
  try {
    std::rethrow_exception(underlying);
  } catch (const platform::net::HttpStatusError& status) {
    return status.code() >= 500 && status.code() <= 599;
  } catch (...) {
    return false;
  }
}

// The cancellation test of one error; `next` receives the error it wraps, if any.
bool isCancellationItself(const std::exception_ptr& error, std::exception_ptr& next) {
  next = nullptr;
  try {
    std::rethrow_exception(error);
  } catch (const platform::CancellationError&) {
    return true;
  } catch (const platform::net::NetError& e) {
    return e.kind() == NetErrorKind::cancelled;
  } catch (const DownloadError& e) {
    next = e.underlying();
    return false;
  } catch (const std::system_error& e) {
    if (e.code() == std::errc::operation_canceled) return true;
    if (const auto* nested = dynamic_cast<const std::nested_exception*>(&e)) {
      next = nested->nested_ptr();
    }
    return false;
  } catch (const std::nested_exception& e) {
    next = e.nested_ptr();
    return false;
  } catch (...) {
    return false;
  }
}

std::optional<std::time_t> parseHttpDate(const std::string& text) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char day[4] = {};
  char month[4] = {};
  char zone[8] = {};
  int dayOfMonth = 0, year = 0, hour = 0, minute = 0, second = 0, consumed = 0;
  if (std::sscanf(text.c_str(), "%3[A-Za-z], %2d %3[A-Za-z] %4d %2d:%2d:%2d %7s%n", day,
                  &dayOfMonth, month, &year, &hour, &minute, &second, zone, &consumed) != 8 ||
      static_cast<std::size_t>(consumed) != text.size()) {
    return std::nullopt;
  }
  bool knownDay = false;
  for (const char* name : kDays) knownDay = knownDay || std::strncmp(day, name, 3) == 0;
  int monthIndex = -1;
  for (int i = 0; i < 12; ++i) {
    if (std::strcmp(month, kMonths[i]) == 0) monthIndex = i;
  }
  if (!knownDay || monthIndex < 0 ||
      (std::strcmp(zone, "GMT") != 0 && std::strcmp(zone, "UTC") != 0)) {
    return std::nullopt;
  }
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = monthIndex;
  parts.tm_mday = dayOfMonth;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  return timegm(&parts);
}

}  // namespace

RetryAfterHint::RetryAfterHint(std::exception_ptr underlying, double retryAfter)
    : platform::Error(localizedDescription(underlying)),
      underlying_(std::move(underlying)),
      retryAfter_(retryAfter) {}

bool isRetryable(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const platform::net::NetError& e) {
    return isTransientTransport(e.kind());
  } catch (const DownloadError& e) {
    switch (e.kind()) {
      case DownloadErrorKind::rateLimited:
      case DownloadErrorKind::invalidArtifact:
      case DownloadErrorKind::stalled:
        return true;
      case DownloadErrorKind::downloadFailed:
        return isServerErrorStatus(e.underlying());
      default:
        return false;
    }
  } catch (...) {
    return false;
  }
}

bool isCancellation(const std::exception_ptr& error) {
  // Exceptions cannot form a cycle, but a bound keeps a pathological chain from looping.
  std::exception_ptr current = error;
  for (int depth = 0; current && depth < 64; ++depth) {
    std::exception_ptr next;
    if (isCancellationItself(current, next)) return true;
    current = next;
  }
  return false;
}

std::optional<double> retryAfterDelay(const platform::net::HttpResponse& response,
                                      std::chrono::system_clock::time_point now) {
  const auto value = response.headers.value("Retry-After");
  if (!value) return std::nullopt;
  double seconds = 0;
  const char* end = value->data() + value->size();
  const auto parsed = std::from_chars(value->data(), end, seconds);
  if (!value->empty() && parsed.ec == std::errc() && parsed.ptr == end) {
    return std::isnan(seconds) || seconds < 0 ? 0.0 : seconds;
  }
  const auto date = parseHttpDate(*value);
  if (!date) return std::nullopt;
  // In seconds as doubles: a far date (year 9999) lies past what the clock's own ticks can hold.
  const double delay =
      static_cast<double>(*date) - std::chrono::duration<double>(now.time_since_epoch()).count();
  return delay > 0 ? delay : 0.0;
}

}  // namespace corvane::RetryPolicy
