#include "engine/models/streaming_download_delegate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <system_error>

#include "engine/models/download_error.h"
#include "engine/models/hub_log.h"
#include "platform/error/error.h"
#include "platform/net/content_range.h"

namespace corvane {
namespace {

std::exception_ptr fileError(const char* what, const std::filesystem::path& file) {
  return std::make_exception_ptr(std::filesystem::filesystem_error(
      what, file, std::error_code(errno, std::generic_category())));
}

// Why a partial answer cannot continue a file that holds `offset` bytes; nothing when it can.
// Its bytes are appended as they come, so only an answer that says it starts right there, with
// a length that agrees with its range, may add to the file.
std::optional<std::string> partialAnswerRefusal(const platform::net::HttpResponse& response,
                                                std::int64_t offset) {
  const std::string resumed = "a partial answer to the request from byte " + std::to_string(offset);
  const auto value = response.headers.value("Content-Range");
  if (!value) return resumed + " gave no range";
  const auto range = platform::net::parseContentRange(*value);
  if (!range) return resumed + " gave an unreadable range \"" + *value + "\"";
  if (range->first != offset) return resumed + " holds bytes \"" + *value + "\"";
  const std::int64_t length = response.expectedContentLength();
  if (length >= 0 && length != range->length()) {
    return resumed + " is " + std::to_string(length) + " bytes long, not the bytes \"" + *value +
           "\"";
  }
  return std::nullopt;
}

}  // namespace

StreamingDownloadDelegate::StreamingDownloadDelegate(Target target, std::string path,
                                                     std::int64_t minStallBytes, double stallWindow,
                                                     std::int64_t maxBytes, ByteProgress onProgress,
                                                     ResponseObserver onResponse,
                                                     platform::clock::Clock& clock)
    : target_(std::move(target)),
      path_(std::move(path)),
      minStallBytes_(minStallBytes),
      stallWindow_(stallWindow),
      maxBytes_(maxBytes),
      onProgress_(std::move(onProgress)),
      onResponse_(std::move(onResponse)),
      clock_(clock) {}

StreamingDownloadDelegate::~StreamingDownloadDelegate() {
  std::unique_ptr<platform::clock::Alarm> watchdog;
  {
    std::lock_guard lock(mutex_);
    state_.finished = true;
    watchdog = std::move(state_.watchdog);
    if (state_.handle >= 0) ::close(state_.handle);
    state_.handle = -1;
  }
}

void StreamingDownloadDelegate::start(platform::net::HttpTask& task) {
  {
    std::lock_guard lock(mutex_);
    if (state_.cancelled) {
      state_.finished = true;
      throw platform::CancellationError();
    }
    state_.task = &task;
  }
  if (minStallBytes_ > 0 && stallWindow_ > 0) {
    std::lock_guard lock(mutex_);
    if (state_.finished) return;
    state_.nextTick = clock_.now() + platform::clock::seconds(stallWindow_);
    state_.watchdog = clock_.alarmAt(state_.nextTick, [this] { tick(); });
  }
}

void StreamingDownloadDelegate::cancel() {
  platform::net::HttpTask* task = nullptr;
  {
    std::lock_guard lock(mutex_);
    state_.cancelled = true;
    task = state_.task;
  }
  if (task != nullptr) task->cancel();
}

void StreamingDownloadDelegate::tick() {
  checkForStall();
  std::unique_ptr<platform::clock::Alarm> previous;
  std::lock_guard lock(mutex_);
  if (state_.finished || state_.stalled) return;
  // Ticks keep their spacing from the start, as a repeating timer does.
  state_.nextTick = state_.nextTick + platform::clock::seconds(stallWindow_);
  previous = std::move(state_.watchdog);
  state_.watchdog = clock_.alarmAt(state_.nextTick, [this] { tick(); });
}

void StreamingDownloadDelegate::checkForStall() {
  platform::net::HttpTask* task = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (state_.finished || state_.stalled || state_.task == nullptr) return;
    const std::int64_t delta = state_.bytesWritten - state_.bytesAtWindowStart;
    state_.bytesAtWindowStart = state_.bytesWritten;
    if (delta >= minStallBytes_) return;
    state_.stalled = true;
    task = state_.task;
  }
  DownloadUtils::logger().warning("Download of " + path_ + " stalled (<" +
                                  std::to_string(minStallBytes_) + " bytes in " +
                                  std::to_string(static_cast<long long>(std::trunc(stallWindow_))) +
                                  "s); cancelling for retry.");
  task->cancel();
}

platform::net::HttpResponse StreamingDownloadDelegate::complete(
    std::exception_ptr taskError, std::optional<platform::net::HttpResponse> response) {
  std::unique_ptr<platform::clock::Alarm> watchdog;
  std::exception_ptr writeError;
  bool stalled = false;
  {
    std::lock_guard lock(mutex_);
    watchdog = std::move(state_.watchdog);
    state_.finished = true;
    state_.task = nullptr;
    if (state_.handle >= 0) ::close(state_.handle);
    state_.handle = -1;
    writeError = state_.writeError;
    stalled = state_.stalled;
  }
  watchdog.reset();  // waits for a tick running elsewhere, outside the lock it takes

  if (stalled) throw DownloadError::stalled(path_, stallWindow_);
  if (writeError) std::rethrow_exception(writeError);
  if (taskError) std::rethrow_exception(taskError);
  if (response) return std::move(*response);
  throw DownloadError::invalidResponse();
}

std::exception_ptr StreamingDownloadDelegate::tooLarge(std::int64_t bytes) const {
  return std::make_exception_ptr(DownloadError::invalidArtifact(
      path_, "body of " + std::to_string(bytes) + " bytes or more exceeds the expected " +
                 std::to_string(maxBytes_)));
}

std::exception_ptr StreamingDownloadDelegate::openFile(int statusCode, int& handle) {
  const std::filesystem::path& file = *target_.file;
  // The partial file is ours alone: a link planted at its name is never followed out of the
  // models folder, and nothing but a regular file is written to (a FIFO would block the open
  // without O_NONBLOCK).
  handle = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (handle < 0) {
    return errno == ELOOP ? fileError("download file is a symbolic link", file)
                          : fileError("cannot open download file", file);
  }
  struct stat status {};
  if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode)) {
    errno = EINVAL;
    return fileError("download file is not a regular file", file);
  }
  if (statusCode == 206) {
    if (::lseek(handle, 0, SEEK_END) < 0) return fileError("cannot seek download file", file);
  } else if (::ftruncate(handle, 0) != 0) {
    return fileError("cannot truncate download file", file);
  }
  return nullptr;
}

platform::net::HttpStreamDelegate::Disposition StreamingDownloadDelegate::didReceiveResponse(
    const platform::net::HttpResponse& response) {
  if (onResponse_) onResponse_(response);
  const bool keepsBody = target_.memory != nullptr || response.isSuccess();
  if (!keepsBody) return Disposition::proceed;  // the body is dropped

  const bool appends = target_.memory == nullptr && response.statusCode == 206;
  const std::int64_t base = appends ? target_.resumeOffset : 0;
  std::int64_t total = -1;
  if (const auto value = response.headers.value("Content-Range")) {
    if (const auto range = platform::net::parseContentRange(*value)) {
      total = range->completeLength.value_or(-1);
    }
  }
  if (total < 0) {
    const std::int64_t length = response.expectedContentLength();
    total = length >= 0 ? length + base : -1;
  }
  std::exception_ptr error;
  int handle = -1;
  if (const auto refusal = appends ? partialAnswerRefusal(response, base) : std::nullopt) {
    // Appended, bytes from elsewhere in the file would pass for its rest.
    error = std::make_exception_ptr(DownloadError::invalidArtifact(path_, *refusal));
  } else if (maxBytes_ > 0 && total > maxBytes_) {
    // Announced too large: refused before a byte is written.
    error = tooLarge(total);
  } else if (target_.file) {
    error = openFile(response.statusCode, handle);
  }
  if (error) {
    if (handle >= 0) ::close(handle);
    std::lock_guard lock(mutex_);
    state_.writeError = error;
    return Disposition::cancel;
  }
  std::lock_guard lock(mutex_);
  if (target_.memory != nullptr) target_.memory->clear();
  state_.handle = handle;
  state_.collecting = true;
  state_.bytesWritten = base;
  state_.expectedTotal = total;
  return Disposition::proceed;
}

bool StreamingDownloadDelegate::didReceiveData(std::span<const std::byte> chunk) {
  std::optional<std::pair<std::int64_t, std::int64_t>> progress;
  bool failed = false;
  {
    std::lock_guard lock(mutex_);
    if (state_.collecting && !state_.writeError) {
      const auto size = static_cast<std::int64_t>(chunk.size());
      const auto* data = reinterpret_cast<const char*>(chunk.data());
      if (maxBytes_ > 0 && state_.bytesWritten + size > maxBytes_) {
        state_.writeError = tooLarge(state_.bytesWritten + size);
      } else if (target_.memory != nullptr) {
        target_.memory->append(data, chunk.size());
      } else {
        std::size_t left = chunk.size();
        while (left > 0) {
          const ssize_t written = ::write(state_.handle, data, left);
          if (written < 0) {
            if (errno == EINTR) continue;
            state_.writeError = fileError("cannot write download file", *target_.file);
            break;
          }
          data += written;
          left -= static_cast<std::size_t>(written);
        }
      }
      if (!state_.writeError) {
        state_.bytesWritten += size;
        progress.emplace(state_.bytesWritten, state_.expectedTotal);
      }
    }
    failed = state_.writeError != nullptr;
    if (failed) state_.cancelled = true;
  }
  if (progress) {
    if (onProgress_) onProgress_(progress->first, progress->second);
    return true;
  }
  return !failed;
}

}  // namespace corvane
