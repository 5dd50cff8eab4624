#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "engine/tts/pockettts/pocket_tts_audio_frame.h"

namespace corvane {

// The producer's end of a frame stream: frames are buffered without limit, and the stream ends
// once, normally or with an error that the reader meets after the frames before it.
class PocketTtsFrameSink {
 public:
  void yield(PocketTtsSynthesizer::AudioFrame frame);
  void finish();
  void fail(std::exception_ptr error);

 private:
  friend class PocketTtsFrameStream;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<PocketTtsSynthesizer::AudioFrame> frames_;
  bool finished_ = false;
  std::exception_ptr error_;
};

// The reader's end, owning the producer: a worker thread that is asked to stop, and joined,
// when the stream is cancelled or dropped.
class PocketTtsFrameStream {
 public:
  using Producer = std::function<void(std::stop_token, PocketTtsFrameSink&)>;

  // Runs `producer` on its own thread; whatever it leaves open is finished when it returns,
  // and an exception it lets escape fails the stream.
  explicit PocketTtsFrameStream(Producer producer);
  ~PocketTtsFrameStream();
  PocketTtsFrameStream(PocketTtsFrameStream&&) noexcept = default;
  PocketTtsFrameStream& operator=(PocketTtsFrameStream&&) noexcept = default;

  // The next frame; none once the stream has finished. Throws the stream's error after the
  // frames yielded before it.
  std::optional<PocketTtsSynthesizer::AudioFrame> next();
  // Asks the producer to stop; it finishes the stream without an error.
  void cancel();
  // Asks the producer to stop and waits until it has returned. Not for the producer itself.
  void cancelAndWait();

 private:
  std::shared_ptr<PocketTtsFrameSink> sink_;
  std::jthread worker_;
};

}  // namespace corvane
