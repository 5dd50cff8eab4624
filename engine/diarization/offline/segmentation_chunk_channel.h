#pragma once

#include <exception>
#include <mutex>
#include <optional>
#include <stop_token>

#include "engine/asr/streaming/unbounded_channel.h"
#include "engine/diarization/offline/offline_diarization_records.h"

namespace corvane {

// The unbounded stream of decoded windows from the segmentation to the embedding stage. It ends
// normally or with an error; the reader may terminate it, after which sends are refused.
class SegmentationChunkChannel {
 public:
  // False once the channel has ended or its reader let go.
  bool send(SegmentationChunk chunk) { return channel_.send(std::move(chunk)); }

  void finish() { channel_.finish(); }
  void finish(std::exception_ptr error) {
    {
      const std::lock_guard lock(mutex_);
      if (!error_) error_ = std::move(error);
    }
    channel_.finish();
  }
  void terminate() { channel_.finish(); }

  // The next chunk; none at the end or when `stop` is requested. Throws the error the channel
  // ended with once it is drained.
  std::optional<SegmentationChunk> receive(std::stop_token stop = {}) {
    auto chunk = channel_.receive(stop);
    if (chunk) return chunk;
    const std::lock_guard lock(mutex_);
    if (error_) std::rethrow_exception(error_);
    return std::nullopt;
  }

 private:
  UnboundedChannel<SegmentationChunk> channel_;
  std::mutex mutex_;
  std::exception_ptr error_;
};

}  // namespace corvane
