#include "engine/asr/streaming/sliding_window_update_stream.h"

#include <utility>

namespace corvane {

SlidingWindowUpdateStream::SlidingWindowUpdateStream(
    std::shared_ptr<Channel> channel,
    std::function<void(const std::shared_ptr<Channel>&)> onTermination)
    : channel_(std::move(channel)), onTermination_(std::move(onTermination)) {}

SlidingWindowUpdateStream::~SlidingWindowUpdateStream() { terminate(); }

SlidingWindowUpdateStream::SlidingWindowUpdateStream(SlidingWindowUpdateStream&& other) noexcept
    : channel_(std::move(other.channel_)), onTermination_(std::move(other.onTermination_)) {
  other.onTermination_ = nullptr;
}

SlidingWindowUpdateStream& SlidingWindowUpdateStream::operator=(
    SlidingWindowUpdateStream&& other) noexcept {
  if (this != &other) {
    terminate();
    channel_ = std::move(other.channel_);
    onTermination_ = std::move(other.onTermination_);
    other.onTermination_ = nullptr;
  }
  return *this;
}

std::optional<SlidingWindowTranscriptionUpdate> SlidingWindowUpdateStream::next() {
  return channel_ ? channel_->receive() : std::nullopt;
}

std::optional<SlidingWindowTranscriptionUpdate> SlidingWindowUpdateStream::tryNext() {
  return channel_ ? channel_->tryReceive() : std::nullopt;
}

bool SlidingWindowUpdateStream::isFinished() const { return !channel_ || channel_->isFinished(); }

void SlidingWindowUpdateStream::terminate() {
  if (!channel_) return;
  channel_->finish();
  if (auto onTermination = std::exchange(onTermination_, nullptr)) onTermination(channel_);
}

}  // namespace corvane
