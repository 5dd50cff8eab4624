#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>

namespace corvane {

// A thread-safe queue without a size limit: senders never wait, one receiver waits for the next
// value until the channel is finished and drained.
template <typename T>
class UnboundedChannel {
 public:
  // False (and the value dropped) once the channel is finished.
  bool send(T value) {
    {
      const std::lock_guard lock(mutex_);
      if (finished_) return false;
      values_.push_back(std::move(value));
    }
    changed_.notify_all();
    return true;
  }

  // The next value; none once the channel is finished and empty, or when `stop` is requested.
  std::optional<T> receive(std::stop_token stop = {}) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, stop, [this] { return !values_.empty() || finished_; });
    if (values_.empty() || stop.stop_requested()) return std::nullopt;
    T value = std::move(values_.front());
    values_.pop_front();
    return value;
  }

  std::optional<T> tryReceive() {
    const std::lock_guard lock(mutex_);
    if (values_.empty()) return std::nullopt;
    T value = std::move(values_.front());
    values_.pop_front();
    return value;
  }

  void finish() {
    {
      const std::lock_guard lock(mutex_);
      finished_ = true;
    }
    changed_.notify_all();
  }

  bool isFinished() const {
    const std::lock_guard lock(mutex_);
    return finished_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<T> values_;
  bool finished_ = false;
};

}  // namespace corvane
