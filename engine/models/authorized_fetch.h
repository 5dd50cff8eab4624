#pragma once

#include <string>

#include "engine/models/download_config.h"
#include "engine/models/hub_endpoint.h"
#include "engine/models/stream_download.h"
#include "platform/net/http_request.h"
#include "platform/net/http_session.h"

namespace corvane::DownloadUtils {

// One request for a small file, checked: 429/503 -> rateLimited (in a RetryAfterHint when the
// server named a delay), other non-2xx -> downloadFailed with HttpStatusError, an HTML type or
// body, or an empty body -> invalidArtifact. The body is held in memory, so it may not grow past
// DownloadLimits::inMemoryBody, and the transfer has the stall watchdog of `config`. Returns the
// body.
std::string fetchOnce(const std::string& path, const platform::net::HttpRequest& request,
                      const platform::net::HttpSession& session,
                      const TransferContext& context = {}, const DownloadConfig& config = {});

// A small hub file in memory, with the hub token where it may go, through withRetry and
// fetchOnce.
std::string fetchFile(const std::string& url, const std::string& description, int maxAttempts,
                      double baseDelay, const TransferContext& context = {},
                      const DownloadConfig& config = {});

// One GET with the hub token; the answer as it came, whatever its status, bounded and watched
// as fetchOnce's.
platform::net::HttpResult fetchWithAuth(const std::string& url, const TransferContext& context = {},
                                        const DownloadConfig& config = {});

}  // namespace corvane::DownloadUtils
