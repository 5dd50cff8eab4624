#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/models/download_config.h"
#include "engine/models/download_limits.h"
#include "engine/models/remote_file.h"
#include "engine/models/stream_download.h"
#include "platform/net/http_request.h"
#include "platform/net/http_response.h"
#include "platform/net/http_session.h"

namespace corvane::DownloadUtils {

// One attempt at one model file: resumes `partial` with "Range" + "If-Range" when its ".etag"
// sidecar holds a validator, streams, and validates the result (content type, emptiness, HTML,
// `expectedSize` when > 0, and `contentID` when the listing gave one). A partial answer that
// does not continue the partial file (streamDownload refuses it) discards it, and the attempt
// asks for the whole file at once. The body may not grow
// past `expectedSize`, or past `unlistedLimit` when no size is known. Anything but a regular
// file at `partial` (a link, say) is removed, never followed. Returns `partial`, now the
// complete file; the sidecar is gone. Throws DownloadError (networkDisabled, rateLimited or a
// RetryPolicy::RetryAfterHint around it, invalidArtifact, downloadFailed, stalled) or the
// transfer's errors; the partial file stays for the next attempt unless its content was wrong.
std::filesystem::path resumableDownload(
    int attempt, const std::string& path, const platform::net::HttpRequest& request,
    const std::filesystem::path& partial, const std::filesystem::path& sidecar,
    std::int64_t expectedSize, const DownloadConfig& config,
    const platform::net::HttpSession& session, const ByteProgress& onProgress,
    const std::optional<RemoteFile::ContentID>& contentID = {}, const TransferContext& context = {},
    std::int64_t unlistedLimit = DownloadLimits::unlistedModelFile);

// Throws DownloadError invalidArtifact with the first failing check's reason.
void validateArtifact(const std::filesystem::path& file,
                      const platform::net::HttpResponse* response, const std::string& path,
                      std::int64_t expectedSize);

// Throws DownloadError invalidArtifact when the file's digest differs from the content id
// (SHA-256 of the content, or the git blob id).
void verifyContent(const std::filesystem::path& file, const RemoteFile::ContentID& contentID,
                   const std::string& path);

// 0 when the file is missing, is not a regular file, or its size cannot be read.
std::int64_t fileSize(const std::filesystem::path& file);
// Deletes the partial file and its ".etag" sidecar, ignoring errors.
void discardPartial(const std::filesystem::path& partial);
// A strong "ETag", else "Last-Modified", else nothing.
std::optional<std::string> resumeValidator(const platform::net::HttpResponse& response);
// For a whole-file answer (2xx other than 206): writes the validator, or deletes the sidecar.
void saveResumeValidator(const platform::net::HttpResponse& response,
                         const std::filesystem::path& sidecar);

}  // namespace corvane::DownloadUtils
