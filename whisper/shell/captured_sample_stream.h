#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

namespace larkspur {

// Captured buffers from the capture thread to one reader, without bound. The stream ends when
// its continuation finishes it (with or without an error) or when the reader lets go of it;
// either way its termination handler runs once, on the thread that ended it.
class CapturedSampleStream {
  struct State {
    std::mutex mutex;
    std::condition_variable_any changed;
    std::deque<std::vector<float>> buffers;
    bool finished = false;
    std::exception_ptr error;
    std::function<void()> onTermination;

    // Marks the stream ended and hands back the handler to run outside the lock, once.
    std::function<void()> endLocked(std::exception_ptr failure) {
      if (finished) return nullptr;
      finished = true;
      error = std::move(failure);
      changed.notify_all();
      return std::exchange(onTermination, nullptr);
    }
  };

 public:
  class Continuation {
   public:
    // False, and the buffer dropped, once the stream has ended.
    bool yield(std::vector<float> buffer) const {
      const std::lock_guard lock(state_->mutex);
      if (state_->finished) return false;
      state_->buffers.push_back(std::move(buffer));
      state_->changed.notify_all();
      return true;
    }
    // The reader gets what is buffered, then the error, or the end when there is none.
    void finish(std::exception_ptr error = nullptr) const {
      std::function<void()> terminate;
      {
        const std::lock_guard lock(state_->mutex);
        terminate = state_->endLocked(std::move(error));
      }
      if (terminate) terminate();
    }
    void setTerminationHandler(std::function<void()> handler) const {
      const std::lock_guard lock(state_->mutex);
      if (!state_->finished) state_->onTermination = std::move(handler);
    }

   private:
    friend class CapturedSampleStream;
    explicit Continuation(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
  };

  static std::pair<CapturedSampleStream, Continuation> make() {
    auto state = std::make_shared<State>();
    return {CapturedSampleStream(state), Continuation(state)};
  }

  CapturedSampleStream(CapturedSampleStream&&) noexcept = default;
  CapturedSampleStream& operator=(CapturedSampleStream&&) noexcept = default;
  // A reader that goes ends the stream.
  ~CapturedSampleStream() {
    if (!state_) return;
    std::function<void()> terminate;
    {
      const std::lock_guard lock(state_->mutex);
      terminate = state_->endLocked(nullptr);
    }
    if (terminate) terminate();
  }

  // The next buffer; none once the stream has ended and every buffer was read, or when `stop`
  // is requested. Throws the error the stream was finished with, after the buffers before it.
  std::optional<std::vector<float>> next(std::stop_token stop = {}) {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, stop, [&] { return !state_->buffers.empty() || state_->finished; });
    if (!state_->buffers.empty()) {
      std::vector<float> buffer = std::move(state_->buffers.front());
      state_->buffers.pop_front();
      return buffer;
    }
    if (state_->error) std::rethrow_exception(state_->error);
    return std::nullopt;
  }

 private:
  explicit CapturedSampleStream(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace larkspur
