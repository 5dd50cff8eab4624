#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

namespace corvane {

// The consumer's end of a progress stream: fractions in the order they were sent, then the end
// or an error. Buffers without limit; one consumer.
class ProgressStream {
 public:
  // Waits for the next fraction; none once the stream has ended. Throws the error it ended with.
  std::optional<double> next();
  // The next fraction when one is waiting, without blocking; none otherwise (and at the end,
  // where a stored error is thrown).
  std::optional<double> tryNext();
  bool isFinished() const;

  bool operator==(const ProgressStream& other) const { return state_ == other.state_; }

 private:
  friend class ProgressEmitter;
  struct State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<double> values;
    bool finished = false;
    std::exception_ptr error;
  };
  explicit ProgressStream(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::optional<double> take(std::unique_lock<std::mutex>& lock);

  std::shared_ptr<State> state_;
};

// Turns the progress of a long transcription into a stream of fractions: 0.0 when the stream is
// made, the reported fractions clamped to 0…1, then 1.0 and the end. Operations run one at a time.
class ProgressEmitter {
 public:
  // The current stream, or a new one that starts with 0.0.
  ProgressStream progressStream();
  // Publishes one fraction (clamped) while a stream is active.
  void report(double fraction);
  // Sends 1.0 and ends the stream, when one is active.
  void finish();
  // Ends the stream with `error`, when there is one.
  void finishWithError(std::exception_ptr error);

  bool isActive() const;

 private:
  void send(double value);
  void close(std::exception_ptr error);

  mutable std::mutex mutex_;
  std::shared_ptr<ProgressStream::State> stream_;
  bool isActive_ = false;
};

}  // namespace corvane
