#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "platform/error/error.h"

namespace corvane {

enum class DownloadErrorKind {
  rateLimited,
  downloadFailed,
  modelNotFound,
  htmlErrorResponse,
  invalidArtifact,
  stalled,
  networkDisabled,
  modelMissing,
  invalidResponse,
  partialFileInUse,
  lockFileInTheWay,
};

// The download machinery's error; what() is its user-facing message, with the control characters
// of the texts it names escaped (platform::net::withControlsEscaped). The fields keep the texts
// the error was made with, unescaped: a caller that shows one escapes it itself. Only the fields
// of the error's case are set.
class DownloadError : public platform::KindedError<DownloadErrorKind> {
 public:
  static DownloadError rateLimited(int statusCode, const std::string& message);
  // `underlying` must hold an exception; its what() is shown after the path.
  static DownloadError downloadFailed(const std::string& path, std::exception_ptr underlying);
  static DownloadError modelNotFound(const std::string& path);
  static DownloadError htmlErrorResponse(const std::string& path, const std::string& snippet);
  static DownloadError invalidArtifact(const std::string& path, const std::string& reason);
  static DownloadError stalled(const std::string& path, double window);
  static DownloadError networkDisabled(const std::string& operation);
  static DownloadError modelMissing(const std::string& repo,
                                    const std::vector<std::string>& missing);
  // `httpStatus` (0: none known) tells callers what answer it was; the message names it.
  // `reason`, when given, says why a file list that was read cannot be used (a name the
  // download cannot place, a malformed digest); the message names it.
  static DownloadError invalidResponse(int httpStatus = 0, const std::string& reason = {});
  // A listing of `folder` ("<repository>" or "<repository>/<folder>") that failed with
  // `underlying`: the case downloadFailed, marked as a listing (isListing).
  static DownloadError listingFailed(const std::string& folder, std::exception_ptr underlying);
  // Another transfer holds the partial file of `path` through its lock file `lockFile`: another
  // program's, or, with `anotherUsers`, a lock file that belongs to another user, held by that
  // user's program or left behind by one.
  static DownloadError partialFileInUse(const std::string& path, const std::string& lockFile,
                                        bool anotherUsers);
  // Something that is no file stands at the name of the lock file `lockFile` of `path`: `what`
  // says what it is ("a folder", "a named pipe"). No download can take the lock until it is gone.
  static DownloadError lockFileInTheWay(const std::string& path, const std::string& lockFile,
                                        const std::string& what);

  int statusCode() const { return statusCode_; }
  const std::string& message() const { return message_; }
  const std::string& path() const { return path_; }
  const std::exception_ptr& underlying() const { return underlying_; }
  const std::string& snippet() const { return snippet_; }
  const std::string& reason() const { return reason_; }
  // Whether a failed download was a repository's file list rather than a file.
  bool isListing() const { return listing_; }
  double window() const { return window_; }
  const std::string& lockFile() const { return lockFile_; }
  bool heldByAnotherUser() const { return anotherUsers_; }
  // What stands in the lock file's place (lockFileInTheWay).
  const std::string& inTheWay() const { return inTheWay_; }
  const std::string& operation() const { return operation_; }
  const std::string& repo() const { return repo_; }
  const std::vector<std::string>& missing() const { return missing_; }

  // The user-facing message (what()).
  std::string errorDescription() const { return what(); }

 private:
  DownloadError(DownloadErrorKind kind, const std::string& description);

  int statusCode_ = 0;
  std::string message_;
  std::string path_;
  std::exception_ptr underlying_;
  std::string snippet_;
  std::string reason_;
  bool listing_ = false;
  double window_ = 0;
  std::string lockFile_;
  bool anotherUsers_ = false;
  std::string inTheWay_;
  std::string operation_;
  std::string repo_;
  std::vector<std::string> missing_;
};

// The text an error shows to users and in log lines: what() of a std::exception, else a
// generic text.
std::string localizedDescription(const std::exception_ptr& error);

}  // namespace corvane
