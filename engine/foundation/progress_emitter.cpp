#include "engine/foundation/progress_emitter.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace corvane {

std::optional<double> ProgressStream::next() {
  std::unique_lock lock(state_->mutex);
  state_->changed.wait(lock, [&] { return !state_->values.empty() || state_->finished; });
  return take(lock);
}

std::optional<double> ProgressStream::tryNext() {
  std::unique_lock lock(state_->mutex);
  return take(lock);
}

bool ProgressStream::isFinished() const {
  std::lock_guard lock(state_->mutex);
  return state_->finished && state_->values.empty();
}

std::optional<double> ProgressStream::take(std::unique_lock<std::mutex>&) {
  if (!state_->values.empty()) {
    const double value = state_->values.front();
    state_->values.pop_front();
    return value;
  }
  if (state_->finished && state_->error) {
    std::exception_ptr error = std::exchange(state_->error, nullptr);
    std::rethrow_exception(error);
  }
  return std::nullopt;
}

ProgressStream ProgressEmitter::progressStream() {
  std::lock_guard lock(mutex_);
  if (!stream_) {
    stream_ = std::make_shared<ProgressStream::State>();
    isActive_ = true;
    send(0.0);
  }
  return ProgressStream(stream_);
}

void ProgressEmitter::report(double fraction) {
  std::lock_guard lock(mutex_);
  if (!isActive_ || !stream_) return;
  // NaN counts as no progress.
  send(fraction > 0 ? std::min(fraction, 1.0) : 0.0);
}

void ProgressEmitter::finish() {
  std::lock_guard lock(mutex_);
  if (!isActive_) return;
  if (stream_) send(1.0);
  close(nullptr);
}

void ProgressEmitter::finishWithError(std::exception_ptr error) {
  std::lock_guard lock(mutex_);
  close(std::move(error));
}

bool ProgressEmitter::isActive() const {
  std::lock_guard lock(mutex_);
  return isActive_;
}

void ProgressEmitter::send(double value) {
  {
    std::lock_guard lock(stream_->mutex);
    stream_->values.push_back(value);
  }
  stream_->changed.notify_all();
}

void ProgressEmitter::close(std::exception_ptr error) {
  if (stream_) {
    {
      std::lock_guard lock(stream_->mutex);
      stream_->finished = true;
      stream_->error = std::move(error);
    }
    stream_->changed.notify_all();
  }
  stream_.reset();
  isActive_ = false;
}

}  // namespace corvane
