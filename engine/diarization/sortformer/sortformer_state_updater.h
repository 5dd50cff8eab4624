#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/diarization/sortformer/sortformer_streaming_state.h"
#include "engine/foundation/app_logger.h"
#include "engine/models/sortformer_config.h"

namespace corvane {

// The activities of one chunk: its core frames, final from now on, and its right-context frames,
// which the next chunk will predict again.
struct StreamingUpdateResult {
  std::vector<float> confirmed;
  std::vector<float> tentative;
  std::int64_t numSpeakers = SortformerConfig::numSpeakers;

  std::int64_t confirmedFrameCount() const {
    return static_cast<std::int64_t>(confirmed.size()) / numSpeakers;
  }
  std::int64_t tentativeFrameCount() const {
    return static_cast<std::int64_t>(tentative.size()) / numSpeakers;
  }
};

// The working lists of the cache compression. A caller that keeps one from chunk to chunk lets
// the compression reuse their storage, and the cache's own, instead of allocating anew.
struct SortformerCompressionBuffers {
  std::vector<float> scores;
  std::vector<float> silentLogs;
  std::vector<std::int64_t> positiveFrames;
  std::vector<std::int64_t> candidates;
  std::vector<std::int64_t> pairs;
  std::vector<std::int64_t> slots;
  std::vector<float> cache;
  std::vector<float> cachePreds;
};

// Moves each chunk's embeddings through the FIFO into the speaker cache, keeps the silence
// profile and compresses the cache back to its capacity when it overflows.
class SortformerStateUpdater {
 public:
  explicit SortformerStateUpdater(SortformerConfig config);

  // `chunk`: the chunk's embeddings with `leftContext` and `rightContext` frames at its ends;
  // `preds`: the activities the model gave the cache, the FIFO and the chunk, in that order.
  // Throws SortformerError (insufficientPredsLength, insufficientChunkLength) before changing
  // anything but the FIFO's refreshed activities.
  StreamingUpdateResult streamingUpdate(SortformerStreamingState& state,
                                        std::span<const float> chunk, std::span<const float> preds,
                                        std::int64_t leftContext, std::int64_t rightContext) const;
  // The same into `result`, whose lists keep their storage from chunk to chunk, as do
  // `buffers`.
  void streamingUpdate(SortformerStreamingState& state, std::span<const float> chunk,
                       std::span<const float> preds, std::int64_t leftContext,
                       std::int64_t rightContext, StreamingUpdateResult& result,
                       SortformerCompressionBuffers& buffers) const;

  // Shrinks a cache holding more than spkcacheLen frames to exactly that many, laid out in
  // speaker blocks of each speaker's most confident frames followed by its silence slots.
  // Nothing happens without cache activities.
  void compressSpkcache(SortformerStreamingState& state,
                        SortformerCompressionBuffers& buffers) const;

  static std::vector<float> applySigmoid(std::span<const float> values);

  const SortformerConfig& config() const { return config_; }

 private:
  AppLogger logger_;
  SortformerConfig config_;
};

}  // namespace corvane
