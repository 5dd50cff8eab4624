#include "engine/tts/pockettts/pocket_tts_frame_stream.h"

#include <utility>

namespace corvane {

void PocketTtsFrameSink::yield(PocketTtsSynthesizer::AudioFrame frame) {
  {
    const std::lock_guard lock(mutex_);
    if (finished_) return;
    frames_.push_back(std::move(frame));
  }
  changed_.notify_all();
}

void PocketTtsFrameSink::finish() {
  {
    const std::lock_guard lock(mutex_);
    finished_ = true;
  }
  changed_.notify_all();
}

void PocketTtsFrameSink::fail(std::exception_ptr error) {
  {
    const std::lock_guard lock(mutex_);
    if (finished_) return;
    error_ = std::move(error);
    finished_ = true;
  }
  changed_.notify_all();
}

PocketTtsFrameStream::PocketTtsFrameStream(Producer producer)
    : sink_(std::make_shared<PocketTtsFrameSink>()) {
  worker_ = std::jthread([sink = sink_, producer = std::move(producer)](std::stop_token stop) {
    // The error is handed over once this thread has left its handler, so the reader holds the
    // exception alone. Otherwise the handler's hold could be the last and destroy the exception
    // here, ordered after the reader's use only by the C++ runtime's uninstrumented count, which
    // the thread sanitizer cannot see.
    std::exception_ptr error;
    try {
      producer(stop, *sink);
    } catch (...) {
      error = std::current_exception();
    }
    if (error) sink->fail(std::move(error));
    sink->finish();
  });
}

// Dropping the reader stops the producer: the jthread asks it to stop and joins it.
PocketTtsFrameStream::~PocketTtsFrameStream() = default;

std::optional<PocketTtsSynthesizer::AudioFrame> PocketTtsFrameStream::next() {
  std::unique_lock lock(sink_->mutex_);
  sink_->changed_.wait(lock, [this] { return !sink_->frames_.empty() || sink_->finished_; });
  if (!sink_->frames_.empty()) {
    auto frame = std::move(sink_->frames_.front());
    sink_->frames_.pop_front();
    return frame;
  }
  if (sink_->error_) {
    const auto error = std::exchange(sink_->error_, nullptr);
    std::rethrow_exception(error);
  }
  return std::nullopt;
}

void PocketTtsFrameStream::cancel() { worker_.request_stop(); }

void PocketTtsFrameStream::cancelAndWait() {
  worker_.request_stop();
  if (worker_.joinable()) worker_.join();
}

}  // namespace corvane
