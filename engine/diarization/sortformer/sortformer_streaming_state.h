#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/models/sortformer_config.h"

namespace corvane {

// What the Sortformer model remembers between chunks: a FIFO of the latest frame embeddings, a
// speaker cache of frames chosen to stand for each speaker, and the mean embedding of the frames
// judged silent. Embeddings are frame-major, preEncoderDims values a frame; activities
// numSpeakers values a frame.
struct SortformerStreamingState {
  std::vector<float> spkcache;
  std::int64_t spkcacheLength = 0;
  // Absent until the cache first overflows; it then travels with the cache.
  std::optional<std::vector<float>> spkcachePreds;
  std::vector<float> fifo;
  std::int64_t fifoLength = 0;
  std::optional<std::vector<float>> fifoPreds;
  std::vector<float> meanSilenceEmbedding;
  std::int64_t silenceFrameCount = 0;

  SortformerStreamingState() = default;
  // Empty, with room for a full FIFO plus a chunk and a full cache plus an update period, so
  // that steady-state updates do not grow the storage.
  explicit SortformerStreamingState(const SortformerConfig& config);

  // Lets the memory go; a state is made anew before it is used again.
  void cleanup();

  friend bool operator==(const SortformerStreamingState&,
                         const SortformerStreamingState&) = default;
};

}  // namespace corvane
