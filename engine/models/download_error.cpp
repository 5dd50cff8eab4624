#include "engine/models/download_error.h"

#include <cmath>

#include "platform/net/network_text.h"
#include "platform/text/number_text.h"

namespace corvane {

// Paths, reasons and snippets come from the hub more often than not: the text a log line or a
// message shows of them cannot break the line or steer a terminal.
DownloadError::DownloadError(DownloadErrorKind kind, const std::string& description)
    : KindedError(kind, platform::net::withControlsEscaped(description)) {}

DownloadError DownloadError::rateLimited(int statusCode, const std::string& message) {
  DownloadError error(DownloadErrorKind::rateLimited,
                      "Hugging Face rate limit encountered: " + message);
  error.statusCode_ = statusCode;
  error.message_ = message;
  return error;
}

DownloadError DownloadError::downloadFailed(const std::string& path,
                                            std::exception_ptr underlying) {
  DownloadError error(DownloadErrorKind::downloadFailed,
                      "Failed to download " + path + ": " + localizedDescription(underlying));
  error.path_ = path;
  error.underlying_ = std::move(underlying);
  return error;
}

DownloadError DownloadError::listingFailed(const std::string& folder,
                                           std::exception_ptr underlying) {
  DownloadError error(
      DownloadErrorKind::downloadFailed,
      "Failed to list the files of " + folder + ": " + localizedDescription(underlying));
  error.path_ = folder;
  error.underlying_ = std::move(underlying);
  error.listing_ = true;
  return error;
}

DownloadError DownloadError::partialFileInUse(const std::string& path, const std::string& lockFile,
                                              bool anotherUsers) {
  DownloadError error(
      DownloadErrorKind::partialFileInUse,
      anotherUsers ? "Another user's program is downloading " + path + ", or left its lock " +
                         lockFile + " behind"
                   : "Another program is downloading " + path + " and holds its lock " + lockFile);
  error.path_ = path;
  error.lockFile_ = lockFile;
  error.anotherUsers_ = anotherUsers;
  return error;
}

DownloadError DownloadError::lockFileInTheWay(const std::string& path, const std::string& lockFile,
                                              const std::string& what) {
  DownloadError error(
      DownloadErrorKind::lockFileInTheWay,
      "The download lock " + lockFile + " of " + path + " is " + what + ", not a file");
  error.path_ = path;
  error.lockFile_ = lockFile;
  error.inTheWay_ = what;
  return error;
}

DownloadError DownloadError::modelNotFound(const std::string& path) {
  DownloadError error(DownloadErrorKind::modelNotFound, "Model file not found: " + path);
  error.path_ = path;
  return error;
}

DownloadError DownloadError::htmlErrorResponse(const std::string& path,
                                               const std::string& snippet) {
  DownloadError error(DownloadErrorKind::htmlErrorResponse,
                      "HuggingFace returned HTML instead of JSON for " + path +
                          " (rate limit or server issue): " + snippet);
  error.path_ = path;
  error.snippet_ = snippet;
  return error;
}

DownloadError DownloadError::invalidArtifact(const std::string& path, const std::string& reason) {
  DownloadError error(
      DownloadErrorKind::invalidArtifact,
      "Downloaded artifact for " + path + " is invalid (" + reason + "); refusing to cache it.");
  error.path_ = path;
  error.reason_ = reason;
  return error;
}

DownloadError DownloadError::stalled(const std::string& path, double window) {
  const auto seconds = static_cast<long long>(std::trunc(window));
  DownloadError error(DownloadErrorKind::stalled,
                      "Download of " + path + " stalled (no meaningful progress for " +
                          std::to_string(seconds) + "s); cancelled for retry.");
  error.path_ = path;
  error.window_ = window;
  return error;
}

DownloadError DownloadError::networkDisabled(const std::string& operation) {
  DownloadError error(DownloadErrorKind::networkDisabled,
                      "Corvane offline mode: " + operation + " blocked");
  error.operation_ = operation;
  return error;
}

DownloadError DownloadError::modelMissing(const std::string& repo,
                                          const std::vector<std::string>& missing) {
  std::string joined;
  for (const auto& name : missing) {
    if (!joined.empty()) joined += ", ";
    joined += name;
  }
  DownloadError error(DownloadErrorKind::modelMissing,
                      "Corvane offline mode: required models missing for " + repo + ": " + joined);
  error.repo_ = repo;
  error.missing_ = missing;
  return error;
}

DownloadError DownloadError::invalidResponse(int httpStatus, const std::string& reason) {
  std::string detail;
  if (httpStatus > 0) detail = "HTTP " + platform::text::integerText(httpStatus);
  if (!reason.empty()) detail += (detail.empty() ? "" : ", ") + reason;
  DownloadError error(DownloadErrorKind::invalidResponse,
                      "Received an invalid response from Hugging Face" +
                          (detail.empty() ? std::string() : " (" + detail + ")") + ".");
  error.statusCode_ = httpStatus;
  error.reason_ = reason;
  return error;
}

std::string localizedDescription(const std::exception_ptr& error) {
  if (!error) return "unknown error";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace corvane
