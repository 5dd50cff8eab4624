#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/diarization/diarizer_segment.h"

namespace corvane {

// The scale of a segment's activity: the mean of the raw values, or of their log-odds. The
// thresholds always compare the raw values.
enum class DiarizerActivityType { sigmoids, logits };

// A timeline's fixed settings. Made here without checks; the timeline refuses values it cannot
// work with when it is constructed.
struct DiarizerTimelineConfig {
  static constexpr float standardFrameDurationSeconds = 0.08f;

  std::int64_t numSpeakers = 1;
  float frameDurationSeconds = standardFrameDurationSeconds;
  float onsetThreshold = 0.5f;   // a silent speaker starts on a value strictly above
  float offsetThreshold = 0.5f;  // a speaking one goes on while at or above
  std::int64_t onsetPadFrames = 0;
  std::int64_t offsetPadFrames = 0;
  std::int64_t minFramesOn = 0;                 // shortest run beyond the pads
  std::int64_t minFramesOff = 0;                // gaps up to this long are bridged
  std::optional<std::int64_t> maxStoredFrames;  // finalized frames kept; absent keeps all
  DiarizerActivityType activityType = DiarizerActivityType::sigmoids;
  bool storeSegments = true;  // whether the speakers keep the segments found

  static DiarizerTimelineConfig defaultConfig(std::int64_t numSpeakers, float frameDurationSeconds);
  // Four speakers in 80 ms frames.
  static DiarizerTimelineConfig sortformerDefault();

  static DiarizerTimelineConfig inFrames(std::optional<std::int64_t> numSpeakers,
                                         std::optional<float> frameDurationSeconds,
                                         float onsetThreshold, float offsetThreshold,
                                         std::int64_t onsetPadFrames, std::int64_t offsetPadFrames,
                                         std::int64_t minFramesOn, std::int64_t minFramesOff,
                                         DiarizerActivityType activityType,
                                         std::optional<std::int64_t> maxStoredFrames,
                                         bool storeSegments);
  // Each length becomes the nearest whole frame count (framesFromSeconds, which throws
  // std::invalid_argument for a count no frame index can hold).
  static DiarizerTimelineConfig inSeconds(
      std::optional<std::int64_t> numSpeakers, std::optional<float> frameDurationSeconds,
      float onsetThreshold, float offsetThreshold, float onsetPadSeconds, float offsetPadSeconds,
      float minDurationOn, float minDurationOff, DiarizerActivityType activityType,
      std::optional<std::int64_t> maxStoredFrames, bool storeSegments);

  float onsetPadSeconds() const { return secondsOf(onsetPadFrames); }
  float offsetPadSeconds() const { return secondsOf(offsetPadFrames); }
  float minDurationOn() const { return secondsOf(minFramesOn); }
  float minDurationOff() const { return secondsOf(minFramesOff); }
  void setOnsetPadSeconds(float seconds) { onsetPadFrames = framesOf(seconds); }
  void setOffsetPadSeconds(float seconds) { offsetPadFrames = framesOf(seconds); }
  void setMinDurationOn(float seconds) { minFramesOn = framesOf(seconds); }
  void setMinDurationOff(float seconds) { minFramesOff = framesOf(seconds); }

  friend bool operator==(const DiarizerTimelineConfig&, const DiarizerTimelineConfig&) = default;

 private:
  float secondsOf(std::int64_t frames) const {
    return static_cast<float>(frames) * frameDurationSeconds;
  }
  std::int64_t framesOf(float seconds) const {
    return framesFromSeconds(seconds, frameDurationSeconds);
  }
};

// One model step as a timeline takes it: frame-major values (every slot of a frame, then the
// next frame) of the frames that are final and of those that follow and may still change.
struct DiarizerChunkResult {
  std::vector<float> finalizedPredictions;
  std::int64_t finalizedFrameCount = 0;
  std::int64_t startFrame = 0;  // absolute index of the first finalized frame
  std::vector<float> tentativePredictions;
  std::int64_t tentativeFrameCount = 0;

  DiarizerChunkResult() = default;
  DiarizerChunkResult(std::int64_t startFrame, std::vector<float> finalizedPredictions,
                      std::int64_t finalizedFrameCount, std::vector<float> tentativePredictions,
                      std::int64_t tentativeFrameCount);

  std::int64_t tentativeStartFrame() const { return startFrame + finalizedFrameCount; }
  // One slot's value in one frame of this step, counted from its first finalized (tentative)
  // frame; 0 for a frame or slot the step's values do not hold.
  float probability(std::int64_t speaker, std::int64_t frame, std::int64_t numSpeakers) const;
  float tentativeProbability(std::int64_t speaker, std::int64_t frame,
                             std::int64_t numSpeakers) const;

  friend bool operator==(const DiarizerChunkResult&, const DiarizerChunkResult&) = default;
};

// What a timeline update hands back: the segments this step made final, the whole current set
// of tentative ones, and the step itself. A plain value, readable without the timeline's lock.
struct DiarizerTimelineUpdate {
  std::vector<DiarizerSegment> finalizedSegments;
  std::vector<DiarizerSegment> tentativeSegments;
  DiarizerChunkResult chunkResult;
};

}  // namespace corvane
