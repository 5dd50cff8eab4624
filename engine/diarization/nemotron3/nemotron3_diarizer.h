#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <vector>

#include "engine/diarization/nemotron3/nemotron3_config.h"
#include "engine/diarization/nemotron3/nemotron3_frontend.h"
#include "engine/diarization/nemotron3/nemotron3_models.h"
#include "engine/diarization/nemotron3/nemotron3_state_updater.h"
#include "engine/foundation/app_logger.h"

namespace corvane {

// One speaker turn, in seconds.
struct Nemotron3Segment {
  std::int64_t speakerIndex = 0;
  float startSeconds = 0;
  float endSeconds = 0;

  friend bool operator==(const Nemotron3Segment&, const Nemotron3Segment&) = default;
};

// A diarizer on one Nemotron 3 model: 16 kHz mono audio in, the speech probability of each of up
// to 8 speakers for every 10 ms frame out, the speaker cache and FIFO carried between chunks.
// Streams audio in pieces or diarizes a whole recording; thresholds and segments are the
// caller's. No lock: one caller at a time.
class Nemotron3Diarizer {
 public:
  struct PipelineProfile {
    double melSeconds = 0;
    double chunkSliceSeconds = 0;
    double inferenceSeconds = 0;
    double inputPrepSeconds = 0;
    double predictSeconds = 0;
    double readbackSeconds = 0;
    double stateUpdateSeconds = 0;
    double outputAppendSeconds = 0;
    double totalSeconds = 0;
    std::int64_t chunkCount = 0;
    std::int64_t skippedChunks = 0;
  };

  struct Result {
    std::vector<float> probabilities;  // frame-major, numSpeakers per 10 ms frame
    std::int64_t frameCount = 0;
  };

  Nemotron3Diarizer(Nemotron3Config config, Nemotron3Models models);

  const Nemotron3Config& config() const { return config_; }
  std::int64_t streamedFrameCount() const { return streamedFrameCount_; }
  const PipelineProfile& lastProfile() const { return lastProfile_; }

  // Samples at 16 kHz. After finishStream the stream takes nothing until reset:
  // Nemotron3Error invalidState.
  void appendAudio(std::span<const float> samples);
  // Every chunk the audio so far completes, with its right context. A chunk that fails after
  // others of the same call ran hands those back first; its error comes with the next call.
  std::vector<Nemotron3ChunkResult> processBufferedAudio();
  // The remaining chunks, the last one short; never frames past the end of the audio. Empty
  // once the stream has finished.
  std::vector<Nemotron3ChunkResult> finishStream();
  // The same two with the frames of every chunk run, one after another, in `frames`, whose
  // storage is reused: a caller that keeps one allocates nothing per chunk. False (`frames`
  // untouched) when no chunk ran.
  bool processBufferedAudio(Nemotron3ChunkResult& frames);
  bool finishStream(Nemotron3ChunkResult& frames);
  // One model step on a chunk the caller cut, in the front end's layout.
  Nemotron3ChunkResult step(std::span<const float> chunkFeatures, std::int64_t chunkMelLength,
                            std::int64_t leftOffsetMel, std::int64_t rightOffsetMel);
  // A whole recording from a reset; chunks whose core the speech mask (one flag per 10 ms frame)
  // marks silent are not run and give zeros.
  Result processComplete(std::span<const float> samples,
                         const std::optional<std::vector<bool>>& speechMask = std::nullopt);
  void reset();

  static std::vector<Nemotron3Segment> segments(std::span<const float> probabilities,
                                                std::int64_t frameCount, std::int64_t numSpeakers,
                                                float threshold, float frameSeconds,
                                                float minDurationSeconds);

 private:
  // One model step into output_ and chunkResult_.
  void runStep(std::span<const float> features, std::int64_t melLength, std::int64_t leftOffsetMel,
               std::int64_t rightOffsetMel);
  void runModel(std::span<const float> features, std::int64_t melLength);
  void updateState(std::int64_t leftOffsetMel, std::int64_t rightOffsetMel);
  // The next ready chunk of the stream into chunkResult_; false when there is none.
  bool runNextChunk(bool flush);
  std::vector<Nemotron3ChunkResult> runStream(bool flush);
  bool runStream(bool flush, Nemotron3ChunkResult& frames);

  Nemotron3Config config_;
  Nemotron3Models models_;
  Nemotron3StateUpdater updater_;
  Nemotron3StreamingState state_;
  AppLogger logger_{"Nemotron3Diarizer"};
  Nemotron3StreamingFrontend frontend_;
  bool streamFinished_ = false;
  std::int64_t streamedFrameCount_ = 0;
  PipelineProfile lastProfile_;
  std::exception_ptr pendingError_;
  // Reused by every chunk.
  Nemotron3Chunk chunk_;
  Nemotron3Models::Output output_;
  Nemotron3ChunkResult chunkResult_;
  Nemotron3StateUpdater::Buffers updateBuffers_;
};

}  // namespace corvane
