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

// Writes one transfer's body into its file, or into memory, watches that enough bytes arrive in
// every stall window and stops a body that grows past its bound. One instance per transfer. The
// transfer's callbacks, the watchdog's ticks and a cancelling thread may meet: every access to
// the state holds the mutex; task cancellation, logging and the caller's callbacks happen
// outside it.
class StreamingDownloadDelegate final : public platform::net::HttpStreamDelegate {
 public:
  // Where the body goes: a file (the partial file of a download: appended after resumeOffset
  // bytes for a 206 whose "Content-Range" starts there and agrees with its length, from byte 0
  // for another success; other bodies are dropped), or memory (every status's body is kept).
  struct Target {
    std::optional<std::filesystem::path> file;
    std::int64_t resumeOffset = 0;
    std::string* memory = nullptr;
  };

  // `maxBytes` bounds the whole body (resumed part included); 0 or less: no bound.
  StreamingDownloadDelegate(Target target, std::string path, std::int64_t minStallBytes,
                            double stallWindow, std::int64_t maxBytes, ByteProgress onProgress,
                            ResponseObserver onResponse, platform::clock::Clock& clock);
  ~StreamingDownloadDelegate() override;

  // Hands over the task before it runs and starts the watchdog. Throws
  // platform::CancellationError (and finishes) when cancel() came first.
  void start(platform::net::HttpTask& task);
  // The stop handler of the surrounding operation.
  void cancel();
  // One watchdog tick.
  void checkForStall();
  // The transfer's end: the response, or the error that decides, in this order: a stall, a
  // write error (an oversized body or a refused partial answer among them), the task's error,
  // DownloadError invalidResponse.
  platform::net::HttpResponse complete(std::exception_ptr taskError,
                                       std::optional<platform::net::HttpResponse> response);

  Disposition didReceiveResponse(const platform::net::HttpResponse& response) override;
  bool didReceiveData(std::span<const std::byte> chunk) override;

 private:
  struct State {
    platform::net::HttpTask* task = nullptr;
    int handle = -1;
    bool collecting = false;  // the body is being kept (file opened, or memory)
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
  // Opens the partial file for a success response; the error, if any.
  std::exception_ptr openFile(int statusCode, int& handle);
  std::exception_ptr tooLarge(std::int64_t bytes) const;

  const Target target_;
  const std::string path_;
  const std::int64_t minStallBytes_;
  const double stallWindow_;
  const std::int64_t maxBytes_;
  const ByteProgress onProgress_;
  const ResponseObserver onResponse_;
  platform::clock::Clock& clock_;
  std::mutex mutex_;
  State state_;
};

}  // namespace corvane
