#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "engine/asr/streaming/sliding_window_transcription_update.h"
#include "engine/asr/streaming/unbounded_channel.h"

namespace corvane {

// The reading end of one sliding-window updates stream. The stream ends when the recognizer
// finishes it or when its reader lets go (terminate() or destruction); the recognizer then stops
// publishing to it.
class SlidingWindowUpdateStream {
 public:
  using Channel = UnboundedChannel<SlidingWindowTranscriptionUpdate>;

  SlidingWindowUpdateStream(std::shared_ptr<Channel> channel,
                            std::function<void(const std::shared_ptr<Channel>&)> onTermination);
  ~SlidingWindowUpdateStream();
  SlidingWindowUpdateStream(SlidingWindowUpdateStream&&) noexcept;
  SlidingWindowUpdateStream& operator=(SlidingWindowUpdateStream&&) noexcept;
  SlidingWindowUpdateStream(const SlidingWindowUpdateStream&) = delete;
  SlidingWindowUpdateStream& operator=(const SlidingWindowUpdateStream&) = delete;

  // Waits for the next update; none once the stream has ended and is drained.
  std::optional<SlidingWindowTranscriptionUpdate> next();
  std::optional<SlidingWindowTranscriptionUpdate> tryNext();
  bool isFinished() const;
  // Ends the stream from the reader's side.
  void terminate();

 private:
  std::shared_ptr<Channel> channel_;
  std::function<void(const std::shared_ptr<Channel>&)> onTermination_;
};

}  // namespace corvane
