#include "engine/diarization/lseend/streaming_chunk_queue.h"

#include <algorithm>

namespace corvane {

StreamingChunkQueue::StreamingChunkQueue(std::int64_t chunk, std::int64_t leftContext,
                                         std::int64_t rightContext, std::int64_t stride)
    : stride_(stride),
      contextFloats_((leftContext + rightContext) * stride),
      chunkFloats_(chunk * stride),
      paddedChunkFloats_(chunkFloats_ + contextFloats_),
      leftContextFloats_(leftContext * stride) {
  buffer_.reserve(static_cast<std::size_t>(std::max<std::int64_t>(0, 2 * paddedChunkFloats_)));
  buffer_.assign(static_cast<std::size_t>(std::max<std::int64_t>(0, leftContextFloats_)), 0.0f);
}

std::int64_t StreamingChunkQueue::readyChunks() const {
  if (chunkFloats_ <= 0) return 0;
  return std::max<std::int64_t>(0, (unreadFloats() - contextFloats_) / chunkFloats_);
}

void StreamingChunkQueue::makeRoomFor(std::int64_t count) {
  if (static_cast<std::int64_t>(buffer_.capacity()) <
          static_cast<std::int64_t>(buffer_.size()) + count &&
      head_ > 0) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + head_);
    head_ = 0;
  }
}

void StreamingChunkQueue::append(std::span<const float> values) {
  makeRoomFor(static_cast<std::int64_t>(values.size()));
  buffer_.insert(buffer_.end(), values.begin(), values.end());
}

void StreamingChunkQueue::appendZeros(std::int64_t count) {
  if (count <= 0) return;
  makeRoomFor(count);
  buffer_.resize(buffer_.size() + static_cast<std::size_t>(count), 0.0f);
}

std::optional<std::span<const float>> StreamingChunkQueue::popWindow() {
  if (!hasWindow() || paddedChunkFloats_ <= 0) return std::nullopt;
  const auto window = unread().first(static_cast<std::size_t>(paddedChunkFloats_));
  head_ += chunkFloats_;
  return window;
}

std::optional<std::span<const float>> StreamingChunkQueue::popAllChunks() {
  if (!hasWindow() || chunkFloats_ <= 0) return std::nullopt;
  const std::int64_t chunks = (unreadFloats() - contextFloats_) / chunkFloats_;
  const auto taken =
      unread().first(static_cast<std::size_t>(chunks * chunkFloats_ + contextFloats_));
  head_ += chunks * chunkFloats_;
  return taken;
}

void StreamingChunkQueue::reset() {
  head_ = 0;
  buffer_.clear();
  buffer_.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, leftContextFloats_)), 0.0f);
}

}  // namespace corvane
