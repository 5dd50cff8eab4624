#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/models/stream_download.h"
#include "platform/clock/clock.h"
#include "platform/net/http_session.h"

namespace corvane {

// Writes one transfer's body into its file and watches that enough bytes arrive in every stall
// window. One instance per transfer. The transfer's callbacks, the watchdog's ticks and a
// cancelling thread may meet: every access to the state holds the mutex; task cancellation,
// logging and the caller's callbacks happen outside it.
class StreamingDownloadDelegate final : public platform::net::HttpStreamDelegate {
 public:
  StreamingDownloadDelegate(std::filesystem::path destination, std::int64_t resumeOffset,
                            std::string path, std::int64_t minStallBytes, double stallWindow,
                            ByteProgress onProgress, ResponseObserver onResponse,
                            platform::clock::Clock& clock);
  ~StreamingDownloadDelegate() override;

  // Hands over the task before it runs and starts the watchdog. Throws
  // platform::CancellationError (and finishes) when cancel() came first.
  void start(platform::net::HttpTask& task);
  // The stop handler of the surrounding operation.
  void cancel();
  // One watchdog tick.
  void checkForStall();
  // The transfer's end: the response, or the error that decides, in this order: a stall, a
  // write error, the task's error, DownloadError invalidResponse.
  platform::net::HttpResponse complete(std::exception_ptr taskError,
                                       std::optional<platform::net::HttpResponse> response);

  Disposition didReceiveResponse(const platform::net::HttpResponse& response) override;
  bool didReceiveData(std::span<const std::byte> chunk) override;

 private:
  struct State {
    platform::net::HttpTask* task = nullptr;
    int handle = -1;
    std::int64_t bytesWritten = 0;
    std::int64_t expectedTotal = -1;
    std::exception_ptr writeError;
    bool finished = false;
    std::unique_ptr<platform::clock::Alarm> watchdog;
    platform::clock::Instant nextTick{};
    std::int64_t bytesAtWindowStart = 0;
    bool stalled = false;
    bool cancelled = false;
  };

  void tick();

  const std::filesystem::path destination_;
  const std::int64_t resumeOffset_;
  const std::string path_;
  const std::int64_t minStallBytes_;
  const double stallWindow_;
  const ByteProgress onProgress_;
  const ResponseObserver onResponse_;
  platform::clock::Clock& clock_;
  std::mutex mutex_;
  State state_;
};

}  // namespace corvane
