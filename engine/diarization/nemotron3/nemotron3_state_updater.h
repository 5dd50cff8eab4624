#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/diarization/nemotron3/nemotron3_config.h"

namespace corvane {

// What one model step gives back: the 10 ms probabilities of the chunk's new frames,
// frame-major with the speaker index fastest.
struct Nemotron3ChunkResult {
  std::vector<float> probabilities;
  std::int64_t frameCount = 0;
  std::int64_t numSpeakers = 0;

  friend bool operator==(const Nemotron3ChunkResult&, const Nemotron3ChunkResult&) = default;
};

// The speakers remembered between chunks: a FIFO of the latest frame embeddings and a speaker
// cache of frames chosen to stand for each speaker. The arrays always have their full size, so
// the model's inputs are filled by one copy; rows past the lengths are zeros.
struct Nemotron3StreamingState {
  std::vector<float> spkcache;  // spkcacheLen × preEncoderDims
  std::int64_t spkcacheLength = 0;
  std::vector<float> spkcachePreds;  // spkcacheLen × numSpeakers
  bool spkcacheCompressed = false;
  std::vector<float> fifo;  // fifoLen × preEncoderDims
  std::int64_t fifoLength = 0;
  std::vector<float> fifoPreds;  // fifoLen × numSpeakers

  explicit Nemotron3StreamingState(const Nemotron3Config& config);

  friend bool operator==(const Nemotron3StreamingState&, const Nemotron3StreamingState&) = default;
};

// Moves a chunk's new frames into the FIFO, pops the oldest into the speaker cache when the FIFO
// overflows, and squeezes an overflowing cache back to its size by keeping, per speaker, the
// frames the model was surest of, plus a learned silence frame per speaker.
class Nemotron3StateUpdater {
 public:
  struct CompressedCache {
    std::vector<float> embeddings;   // spkcacheLen × preEncoderDims
    std::vector<float> predictions;  // spkcacheLen × numSpeakers
  };
  struct ChosenFrames {
    std::vector<std::int64_t> indices;  // spkcacheLen frame indices
    std::vector<bool> disabled;         // slots that take the silence frame
  };
  // The working lists of an update and its cache compression. A caller that keeps one from
  // chunk to chunk lets the updates reuse their storage instead of allocating anew.
  struct Buffers {
    std::vector<float> queue;  // the FIFO's frames, then the chunk's core
    std::vector<float> queuePreds;
    std::vector<float> overflow;  // the cache, then the frames popped into it
    std::vector<float> overflowPreds;
    std::vector<float> scores;
    std::vector<std::int64_t> ranked;  // frame or (frame, speaker) orders
    ChosenFrames chosen;
    CompressedCache compressed;
  };

  Nemotron3StateUpdater(Nemotron3Config config, std::vector<float> silenceEmbedding);

  const Nemotron3Config& config() const { return config_; }

  // Into `result`, whose storage is reused. `predictions` and `highResPredictions` are in the
  // model's packed order (cache, FIFO, chunk); `chunkEncLength`, `lc` and `rc` count model
  // frames. The model step has checked that the arrays hold their packed sizes.
  void update(Nemotron3StreamingState& state, std::span<const float> chunkEmbeddings,
              std::int64_t chunkEncLength, std::span<const float> predictions,
              std::span<const float> highResPredictions, std::int64_t lc, std::int64_t rc,
              Nemotron3ChunkResult& result, Buffers& buffers) const;

  // Into `cache`, which may be `buffers.compressed`: the compression works in the other lists.
  void compressSpeakerCache(std::span<const float> embeddings, std::span<const float> predictions,
                            std::int64_t frameCount, CompressedCache& cache,
                            Buffers& buffers) const;

  // The scoring steps, over `frameCount` frames of numSpeakers values; `ranked` is working
  // storage.
  void logPredictionScores(std::span<const float> predictions, std::int64_t frameCount,
                           std::vector<float>& scores) const;
  void disableLowScores(std::span<const float> predictions, std::span<float> scores,
                        std::int64_t frameCount, std::int64_t minPositiveCount) const;
  void boostTopScores(std::span<float> scores, std::int64_t frameCount, std::int64_t count,
                      float scale, std::vector<std::int64_t>& ranked) const;
  void topKIndices(std::span<const float> scores, std::int64_t frameCount, ChosenFrames& chosen,
                   std::vector<std::int64_t>& ranked) const;

 private:
  Nemotron3Config config_;
  std::vector<float> silenceEmbedding_;
};

}  // namespace corvane
