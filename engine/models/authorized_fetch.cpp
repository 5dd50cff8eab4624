#include "engine/models/authorized_fetch.h"

#include <algorithm>
#include <cctype>

#include "engine/models/download_error.h"
#include "engine/models/download_limits.h"
#include "engine/models/hub_log.h"
#include "engine/models/hub_request.h"
#include "engine/models/retry_policy.h"
#include "engine/models/with_retry.h"
#include "platform/net/net_error.h"
#include "platform/net/url.h"

namespace corvane::DownloadUtils {
namespace {

constexpr double kFetchTimeout = 1800;

}  // namespace

std::string fetchOnce(const std::string& path, const platform::net::HttpRequest& request,
                      const platform::net::HttpSession& session, const TransferContext& context,
                      const DownloadConfig& config) {
  if (offlineMode()) throw DownloadError::networkDisabled("fetchFile(" + path + ")");
  auto result = fetchIntoMemory(request, path, config.minStallBytes, config.stallWindow,
                                DownloadLimits::inMemoryBody, session, context);
  const int status = result.response.statusCode;
  if (status == 429 || status == 503) {
    auto error = DownloadError::rateLimited(
        status, "Rate limited while fetching " + path + " (HTTP " + std::to_string(status) + ")");
    if (const auto delay = RetryPolicy::retryAfterDelay(result.response)) {
      throw RetryPolicy::RetryAfterHint(std::make_exception_ptr(error), *delay);
    }
    throw error;
  }
  if (!result.response.isSuccess()) {
    throw DownloadError::downloadFailed(
        path, std::make_exception_ptr(platform::net::HttpStatusError(status)));
  }
  if (auto type = result.response.headers.value("Content-Type")) {
    std::transform(type->begin(), type->end(), type->begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (type->find("text/html") != std::string::npos) {
      throw DownloadError::invalidArtifact(path, "server returned Content-Type: " + *type);
    }
  }
  if (result.body.empty()) throw DownloadError::invalidArtifact(path, "empty file");
  if (looksLikeHTML(std::string_view(result.body))) {
    throw DownloadError::invalidArtifact(path, "response body begins with HTML markup");
  }
  return std::move(result.body);
}

std::string fetchFile(const std::string& url, const std::string& description, int maxAttempts,
                      double baseDelay, const TransferContext& context,
                      const DownloadConfig& config) {
  if (offlineMode()) throw DownloadError::networkDisabled("fetchFile(" + description + ")");
  const auto request = authorizedRequest(url, kFetchTimeout);
  return withRetry(
      description, maxAttempts, baseDelay, logger(),
      [&](int) { return fetchOnce(description, request, sharedSession(), context, config); },
      context);
}

platform::net::HttpResult fetchWithAuth(const std::string& url, const TransferContext& context,
                                        const DownloadConfig& config) {
  // The URL names the fetch in errors, but never the user and password it may hold.
  const std::string shown = platform::net::withCredentialsHidden(url);
  if (offlineMode()) throw DownloadError::networkDisabled("fetchWithAuth(" + shown + ")");
  return fetchIntoMemory(authorizedRequest(url, kFetchTimeout), shown, config.minStallBytes,
                         config.stallWindow, DownloadLimits::inMemoryBody, sharedSession(),
                         context);
}

}  // namespace corvane::DownloadUtils
