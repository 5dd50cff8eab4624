#include "engine/models/stream_download.h"

#include <atomic>

#include "engine/models/streaming_download_delegate.h"

namespace corvane {
namespace {

platform::net::HttpResponse run(StreamingDownloadDelegate& delegate,
                                const platform::net::HttpRequest& request,
                                const platform::net::HttpSession& session,
                                const TransferContext& context) {
  const auto task = session.makeTask(request);
  std::stop_callback onStop(context.stop, [&delegate] { delegate.cancel(); });
  delegate.start(*task);
  std::exception_ptr taskError;
  std::optional<platform::net::HttpResponse> response;
  try {
    response = task->run(delegate);
  } catch (...) {
    taskError = std::current_exception();
  }
  return delegate.complete(taskError, std::move(response));
}

}  // namespace

namespace {
std::atomic<platform::clock::Clock*> defaultRetryClock{nullptr};
}  // namespace

platform::clock::Clock& TransferContext::clockOrDefault() const {
  return clock != nullptr ? *clock : platform::clock::suspendingClock();
}

platform::clock::Clock& TransferContext::retryClock() const {
  if (clock != nullptr) return *clock;
  platform::clock::Clock* fallback = defaultRetryClock.load();
  return fallback != nullptr ? *fallback : platform::clock::suspendingClock();
}

void DownloadUtils::setDefaultRetryClock(platform::clock::Clock* clock) {
  defaultRetryClock.store(clock);
}

platform::net::HttpResponse streamDownload(
    const platform::net::HttpRequest& request, const std::filesystem::path& to,
    std::int64_t resumeOffset, const std::string& path, std::int64_t minStallBytes,
    double stallWindow, std::int64_t maxBytes, const platform::net::HttpSession& session,
    const ByteProgress& onProgress, const ResponseObserver& onResponse,
    const TransferContext& context) {
  StreamingDownloadDelegate delegate({to, resumeOffset, nullptr}, path, minStallBytes, stallWindow,
                                     maxBytes, onProgress, onResponse, context.clockOrDefault());
  return run(delegate, request, session, context);
}

platform::net::HttpResult fetchIntoMemory(const platform::net::HttpRequest& request,
                                          const std::string& path, std::int64_t minStallBytes,
                                          double stallWindow, std::int64_t maxBytes,
                                          const platform::net::HttpSession& session,
                                          const TransferContext& context) {
  platform::net::HttpResult result;
  StreamingDownloadDelegate delegate({std::nullopt, 0, &result.body}, path, minStallBytes,
                                     stallWindow, maxBytes, {}, {}, context.clockOrDefault());
  result.response = run(delegate, request, session, context);
  return result;
}

}  // namespace corvane
