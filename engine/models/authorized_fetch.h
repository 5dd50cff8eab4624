#pragma once

#include <stop_token>
#include <string>

#include "engine/models/stream_download.h"
#include "platform/net/http_request.h"
#include "platform/net/http_session.h"

namespace corvane::DownloadUtils {

// One request for a small file, checked: 429/503 -> rateLimited (in a RetryAfterHint when the
// server named a delay), other non-2xx -> downloadFailed with HttpStatusError, an HTML type or
// body, or an empty body -> invalidArtifact. Returns the body.
std::string fetchOnce(const std::string& path, const platform::net::HttpRequest& request,
                      const platform::net::HttpSession& session, std::stop_token stop = {});

// A small hub file in memory, with the hub token, through withRetry and fetchOnce.
std::string fetchFile(const std::string& url, const std::string& description, int maxAttempts,
                      double baseDelay, const TransferContext& context = {});

// One GET with the hub token; the answer as it came, whatever its status.
platform::net::HttpResult fetchWithAuth(const std::string& url, std::stop_token stop = {});

}  // namespace corvane::DownloadUtils
