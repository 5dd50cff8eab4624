#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/asr/parakeet/asr_model_version.h"
#include "engine/asr/parakeet/chunk_token.h"
#include "engine/asr/parakeet/parakeet_vocabulary.h"
#include "engine/foundation/app_logger.h"
#include "engine/foundation/asr_result.h"
#include "engine/foundation/audio_sample_source.h"
#include "engine/foundation/language.h"

namespace corvane {

class AsrManager;

// Transcribes audio longer than one model window: overlapping chunks are laid out over the
// recording, decoded on a small pool of recognizers that share the loaded models, and their token
// lists are joined in chunk order with seam repairs. The audio is read through the sample source
// a window at a time, so an hour-long memory-mapped recording is never loaded whole.
//
// A value: it holds no mutable state, and copies share the sample source. The layout, merge and
// seam helpers are public because the streaming recognizers reuse them.
class ChunkProcessor {
 public:
  using Vocabulary = ParakeetVocabulary;
  using WordBoundarySet = std::unordered_set<int>;
  using CaseVariantMap = std::unordered_map<int, int>;

  static constexpr std::int64_t samplesPerFrame = 1280;
  // The mel front end steps this far; a chunk leaves one hop for its last frame.
  static constexpr std::int64_t samplesPerMelHop = 160;
  // Every chunk is zero-padded to one full model window before decoding.
  static constexpr std::int64_t paddedChunkSamples = 240000;

  // What one chunk decode returns.
  struct TaskResult {
    int index = 0;
    std::vector<ChunkToken> tokens;
    int workerIndex = 0;

    bool operator==(const TaskResult&) const = default;
  };

  // One planned chunk start.
  struct ChunkStartDecision {
    std::int64_t start = 0;
    bool useWarmupPrefix = false;

    bool operator==(const ChunkStartDecision&) const = default;
  };

  // Computed once per transcription.
  struct ChunkGeometry {
    std::int64_t chunkSamples = 0;
    std::int64_t strideSamples = 0;
    std::int64_t contextSamples = 0;  // mel context read before a chunk start
    std::int64_t warmupPrefixSamples = 0;

    bool operator==(const ChunkGeometry&) const = default;
  };

  // Where one chunk reads and how its decode places it in the recording.
  struct ChunkWindow {
    std::int64_t readStart = 0;
    std::int64_t readEnd = 0;
    std::int64_t warmupPrefix = 0;
    std::int64_t contextSamples = 0;
    std::int64_t globalSampleOffset = 0;
    std::optional<std::int64_t> warmStartFrame;
    std::int64_t unclampedEnd = 0;
    bool isLastChunk = false;

    bool operator==(const ChunkWindow&) const = default;
  };

  // The four parallel lists a decoder pass yields, as the chunk decode and the seam repair read
  // them; empty when the pass found nothing.
  struct DecodedTokens {
    std::vector<int> tokenIds;
    std::vector<int> timestamps;
    std::vector<float> confidences;
    std::vector<int> durations;
  };

  // One seam-gap window to decode with a fresh decoder state.
  struct SeamWindow {
    std::vector<float> samples;  // padded to maxChunkSamples
    int validSampleCount = 0;
    int frames = 0;
    bool isLastChunk = false;
    int globalFrameOffset = 0;
  };
  using SeamWindowDecoder = std::function<DecodedTokens(const SeamWindow&)>;

  // The recognizers one transcription decodes on: the caller's first, then extra ones that share
  // its loaded models and live as long as the pool.
  struct WorkerPool {
    std::vector<AsrManager*> workers;
    std::vector<std::unique_ptr<AsrManager>> extraWorkers;
  };

  ChunkProcessor(std::shared_ptr<const AudioSampleSource> sampleSource, std::int64_t totalSamples,
                 AppLogger logger, double overlapSeconds, std::int64_t melContextSamples,
                 std::int64_t noMelWarmupPrefixFrames);

  // The processor every engine path builds: the whole source, category "ChunkProcessor", 2 s of
  // overlap, one frame of mel context and no warm-up prefix.
  static ChunkProcessor standard(std::shared_ptr<const AudioSampleSource> sampleSource);

  const std::shared_ptr<const AudioSampleSource>& sampleSource() const { return sampleSource_; }
  std::int64_t totalSamples() const { return totalSamples_; }
  const AppLogger& logger() const { return logger_; }
  double overlapSeconds() const { return overlapSeconds_; }
  std::int64_t melContextSamples() const { return melContextSamples_; }
  std::int64_t noMelWarmupPrefixFrames() const { return noMelWarmupPrefixFrames_; }

  // ---- Long-audio transcription.

  // Transcribes the whole source on a pool of ASRConfig::parallelChunkConcurrency recognizers (the
  // manager and extra ones sharing its models), at most one chunk per recognizer at a time.
  // `progressHandler` (may be empty) gets the fraction of the recording launched so far, once per
  // chunk but the last. The first error (a read error, a chunk's error, or a stop request seen as
  // platform::CancellationError) cancels the other chunks, waits for them and is thrown.
  ASRResult process(AsrManager& manager, std::chrono::steady_clock::time_point startTime,
                    const std::function<void(double)>& progressHandler,
                    std::optional<Language> language, std::stop_token stop = {}) const;
  // None when size < 1, or when extra recognizers are needed and the manager has no models.
  std::optional<WorkerPool> makeWorkerPool(AsrManager& manager, int size) const;
  // Decodes one chunk's samples from a fresh decoder state, padded to `bufferLength`, with the
  // empty-decode retry. Throws ASRError(processingFailed) when the decoder's lists disagree, and
  // the errors of the passes unchanged.
  TaskResult decodeChunk(std::vector<float> samples, int decoderLayers, std::int64_t contextSamples,
                         std::int64_t globalSampleOffset, bool isLastChunk, AsrManager& worker,
                         std::int64_t bufferLength, std::optional<Language> language,
                         std::optional<std::int64_t> warmStartFrame, int chunkIndex,
                         int workerIndex, std::stop_token stop = {}) const;

  // ---- Layout and start planning. Operations that read samples pass read errors on unchanged.

  // The layout for a model: mel context when it uses it, a warm-up prefix only for the v3 family
  // without mel context.
  ChunkGeometry chunkGeometry(bool usesMelChunkContext,
                              std::optional<AsrModelVersion> version) const;
  std::int64_t strideSamples(std::int64_t chunkSamples) const;
  // 0, S, 2S, ... below totalSamples; always holds (0, false).
  std::vector<ChunkStartDecision> uniformChunkStarts(std::int64_t strideSamples) const;
  // Starts moved to the quietest frame boundary near each grid point, keeping at least six frames
  // of overlap with the previous chunk's body. `warmupPrefixSamples` is the warm-up the chunk
  // windows will give warm starts (noMelWarmupPrefixFrames frames unless told).
  std::vector<ChunkStartDecision> planChunkStarts(
      std::int64_t chunkSamples, std::int64_t strideSamples, bool allowWarmupPrefix,
      std::optional<std::int64_t> warmupPrefixSamples = std::nullopt) const;
  // Mean square of the samples [center − halfWidth, center + halfWidth) clamped to the recording.
  float boundaryEnergy(std::int64_t center, std::int64_t halfWidth) const;
  // Whether speech starts within 0.2 s after `position` (true at the end of the recording).
  bool speechFollows(std::int64_t position) const;
  // The end of the last block louder than the silence floor; totalSamples when all is silent.
  std::int64_t trailingSpeechEnd() const;
  // The window of the chunk starting at `start`; none when no chunk is made there (nor after).
  // `speechEnd` is given when speech-end trimming is on. A chunk is the last when it reaches the
  // end of the recording or, with trimming, reads through the speech end.
  std::optional<ChunkWindow> chunkWindow(std::int64_t start, int chunkIndex, bool useWarmupPrefix,
                                         const ChunkGeometry& geometry,
                                         std::optional<std::int64_t> speechEnd) const;

  // ---- Joining chunk token lists. Pure functions of their arguments and overlapSeconds.

  std::vector<ChunkToken> mergeChunkTokens(const std::vector<ChunkToken>& left,
                                           const std::vector<ChunkToken>& right,
                                           const std::optional<WordBoundarySet>& wordBoundaries,
                                           const std::optional<CaseVariantMap>& caseVariants) const;
  // Ids that start a word or are pure punctuation; none for an empty vocabulary.
  static std::optional<WordBoundarySet> wordBoundaryTokenIds(const Vocabulary& vocabulary);
  // Ids whose pieces differ only by letter case map to one shared id; none when there are none.
  static std::optional<CaseVariantMap> tokenIdsByLowercasedPiece(const Vocabulary& vocabulary);
  static std::vector<ChunkToken> enforceMonotonicTimestamps(std::vector<ChunkToken> tokens);
  // Drops the capitalised copy of a word repeated at a seam in a different letter case.
  std::vector<ChunkToken> removeDuplicateWords(const std::vector<ChunkToken>& tokens,
                                               const Vocabulary& vocabulary) const;

  // ---- Seam-gap repair.

  // The energy level that counts as speech in this recording.
  float estimateSpeechThreshold() const;
  // Seconds of 80 ms frames in [start, end) whose RMS is above the threshold.
  double speechSeconds(std::int64_t start, std::int64_t end, float threshold) const;
  // Decodes fresh windows over long pauses that hold speech and inserts the words found there.
  // `decodeWindow` runs one window from a fresh decoder state; its errors are passed on.
  std::vector<ChunkToken> repairSeamGaps(std::vector<ChunkToken> tokens,
                                         const SeamWindowDecoder& decodeWindow,
                                         std::int64_t maxChunkSamples,
                                         const std::optional<WordBoundarySet>& wordBoundaries,
                                         const Vocabulary& vocabulary, double minGapSeconds,
                                         float threshold) const;

  // The same, decoding each window on `worker` with the empty-decode retry.
  std::vector<ChunkToken> repairSeamGaps(std::vector<ChunkToken> tokens, AsrManager& worker,
                                         int decoderLayers, std::int64_t maxChunkSamples,
                                         const std::optional<WordBoundarySet>& wordBoundaries,
                                         const Vocabulary& vocabulary, double minGapSeconds,
                                         float threshold, std::optional<Language> language,
                                         std::stop_token stop = {}) const;

  // The tokens of a decoder pass; none when the ids, timestamps and confidences disagree in
  // number. Durations that alone disagree become zeros.
  static std::optional<std::vector<ChunkToken>> zipTokens(const DecodedTokens& decoded);

 private:
  // The samples [start, start + count) in a zero-filled buffer of count samples.
  std::vector<float> readSamples(std::int64_t start, std::int64_t count) const;
  double rootMeanSquare(std::int64_t start, std::int64_t count) const;
  std::int64_t speechFrames(std::int64_t start, std::int64_t end, float threshold) const;

  std::shared_ptr<const AudioSampleSource> sampleSource_;
  std::int64_t totalSamples_ = 0;
  AppLogger logger_;
  double overlapSeconds_ = 2.0;
  std::int64_t melContextSamples_ = 0;
  std::int64_t noMelWarmupPrefixFrames_ = 0;
};

}  // namespace corvane
