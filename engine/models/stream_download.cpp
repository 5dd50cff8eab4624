#include "engine/models/stream_download.h"

#include "engine/models/streaming_download_delegate.h"

namespace corvane {

platform::clock::Clock& TransferContext::clockOrDefault() const {
  return clock != nullptr ? *clock : platform::clock::suspendingClock();
}

platform::net::HttpResponse streamDownload(
    const platform::net::HttpRequest& request, const std::filesystem::path& to,
    std::int64_t resumeOffset, const std::string& path, std::int64_t minStallBytes,
    double stallWindow, const platform::net::HttpSession& session, const ByteProgress& onProgress,
    const ResponseObserver& onResponse, const TransferContext& context) {
  StreamingDownloadDelegate delegate(to, resumeOffset, path, minStallBytes, stallWindow, onProgress,
                                     onResponse, context.clockOrDefault());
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

}  // namespace corvane
