#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace corvane {

// A growing buffer of values read from the front in overlapping windows: a window is a chunk
// plus its context, and consecutive windows start one chunk apart. Consumed values stay until
// the storage would have to grow, so the front is dropped in large steps rather than per read.
// The spans handed out are valid until the next append or reset.
class StreamingChunkQueue {
 public:
  // Sizes in items of `stride` values; the left context starts out as zeros.
  StreamingChunkQueue(std::int64_t chunk, std::int64_t leftContext, std::int64_t rightContext,
                      std::int64_t stride);

  std::int64_t stride() const { return stride_; }
  std::int64_t contextFloats() const { return contextFloats_; }
  std::int64_t chunkFloats() const { return chunkFloats_; }
  std::int64_t paddedChunkFloats() const { return paddedChunkFloats_; }
  std::int64_t head() const { return head_; }
  const std::vector<float>& buffer() const { return buffer_; }

  std::span<const float> unread() const {
    return std::span<const float>(buffer_).subspan(static_cast<std::size_t>(head_));
  }
  std::int64_t readyChunks() const;
  std::int64_t unreadFloats() const { return static_cast<std::int64_t>(buffer_.size()) - head_; }
  bool isEmpty() const { return buffer_.empty(); }
  bool hasWindow() const { return unreadFloats() >= paddedChunkFloats_; }

  void append(std::span<const float> values);
  void appendZeros(std::int64_t count);
  // One window, after which the read position moves on by a chunk.
  std::optional<std::span<const float>> popWindow();
  // Every whole chunk at once with its context; the read position moves past the chunks.
  std::optional<std::span<const float>> popAllChunks();
  void reset();

 private:
  void makeRoomFor(std::int64_t count);

  std::int64_t stride_;
  std::int64_t contextFloats_;
  std::int64_t chunkFloats_;
  std::int64_t paddedChunkFloats_;
  std::int64_t leftContextFloats_;
  std::int64_t head_ = 0;
  std::vector<float> buffer_;
};

}  // namespace corvane
