#pragma once

#include <QCoro/QCoroTask>

#include <coroutine>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/async/await_in_place.h"
#include "platform/async/thread_event_queue.h"

namespace sayl {

// How many values a stream keeps for a reader that has not asked for them yet.
enum class StreamBuffering {
  unbounded,  // every value, so a slow reader loses nothing
  newest,     // only the latest value; older unread ones are dropped
};

// A stream of values from one producer thread to one reading coroutine. The producer yields
// through the stream's Continuation and never waits for the reader; the reader awaits next(),
// which answers the next value, or none once the stream is finished and its buffer is empty.
// The reader is resumed on the thread it awaited on, through that thread's event loop.
// Copies of a stream or of a continuation share the same channel. When the last copy of the
// continuation goes, the stream finishes: no value can come any more, and a reader waiting for
// one would wait forever.
template <typename T>
class AsyncStream {
  struct State {
    std::mutex mutex;
    StreamBuffering buffering;
    std::deque<T> values;
    bool finished = false;
    std::coroutine_handle<> reader;
    std::shared_ptr<platform::async::ThreadEventQueue> resumeOn;

    explicit State(StreamBuffering policy) : buffering(policy) {}

    // With the lock held: hands the waiting reader, if any, over to its thread.
    void wakeReader() {
      if (!reader) return;
      resumeOn->resume(std::exchange(reader, {}));
      resumeOn.reset();
    }
  };

 public:
  class Continuation {
   public:
    // Buffers the value for the reader; false (and the value dropped) once finished.
    bool yield(T value) const {
      std::lock_guard lock(state_->mutex);
      if (state_->finished) return false;
      if (state_->buffering == StreamBuffering::newest) state_->values.clear();
      state_->values.push_back(std::move(value));
      state_->wakeReader();
      return true;
    }

    // Ends the stream: the reader gets what is buffered, then none. Later calls do nothing.
    void finish() const {
      std::lock_guard lock(state_->mutex);
      if (state_->finished) return;
      state_->finished = true;
      state_->wakeReader();
    }

    bool isFinished() const {
      std::lock_guard lock(state_->mutex);
      return state_->finished;
    }

   private:
    friend class AsyncStream;

    // Shared by the copies of one continuation; finishes the stream when the last goes.
    class Producer {
     public:
      explicit Producer(std::shared_ptr<State> state) : state_(std::move(state)) {}
      Producer(const Producer&) = delete;
      Producer& operator=(const Producer&) = delete;
      ~Producer() {
        std::lock_guard lock(state_->mutex);
        state_->finished = true;
        state_->wakeReader();
      }

     private:
      std::shared_ptr<State> state_;
    };

    explicit Continuation(std::shared_ptr<State> state)
        : state_(state), producer_(std::make_shared<Producer>(std::move(state))) {}
    std::shared_ptr<State> state_;
    std::shared_ptr<Producer> producer_;
  };

  static std::pair<AsyncStream, Continuation> make(StreamBuffering buffering) {
    auto state = std::make_shared<State>(buffering);
    return {AsyncStream(state), Continuation(state)};
  }

  // The next value, or none when the stream has ended. One reader at a time.
  QCoro::Task<std::optional<T>> next() const { return awaitNext(state_); }

  // The next value if one is buffered, without waiting.
  std::optional<T> tryNext() const {
    std::lock_guard lock(state_->mutex);
    return popLocked(*state_);
  }

  // Finished and nothing left to read.
  bool isDrained() const {
    std::lock_guard lock(state_->mutex);
    return state_->finished && state_->values.empty();
  }

  bool sharesChannelWith(const AsyncStream& other) const { return state_ == other.state_; }

 private:
  explicit AsyncStream(std::shared_ptr<State> state) : state_(std::move(state)) {}

  static std::optional<T> popLocked(State& state) {
    if (state.values.empty()) return std::nullopt;
    std::optional<T> value(std::move(state.values.front()));
    state.values.pop_front();
    return value;
  }

  class NextAwaiter {
   public:
    explicit NextAwaiter(State& state) : state_(state) {}

    bool await_ready() const {
      std::lock_guard lock(state_.mutex);
      return !state_.values.empty() || state_.finished;
    }

    bool await_suspend(std::coroutine_handle<> awaiting) {
      auto resumeOn = platform::async::ThreadEventQueue::current();
      std::lock_guard lock(state_.mutex);
      if (!state_.values.empty() || state_.finished) return false;
      state_.reader = awaiting;
      state_.resumeOn = std::move(resumeOn);
      return true;
    }

    std::optional<T> await_resume() {
      std::lock_guard lock(state_.mutex);
      return popLocked(state_);
    }

   private:
    State& state_;
  };

  // A free coroutine that owns the state, so the stream it came from may go away meanwhile.
  static QCoro::Task<std::optional<T>> awaitNext(std::shared_ptr<State> state) {
    NextAwaiter awaiter(*state);
    co_return co_await platform::async::AwaitInPlace(awaiter);
  }

  std::shared_ptr<State> state_;
};

}  // namespace sayl
