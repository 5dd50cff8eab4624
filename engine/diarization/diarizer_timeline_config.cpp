#include "engine/diarization/diarizer_timeline_config.h"

#include <utility>

namespace corvane {
namespace {

float valueInStep(const std::vector<float>& values, std::int64_t frameCount, std::int64_t speaker,
                  std::int64_t frame, std::int64_t numSpeakers) {
  if (speaker < 0 || frame < 0 || numSpeakers < 1 || speaker >= numSpeakers ||
      frame >= frameCount) {
    return 0.0f;
  }
  // Frame counts and slot counts come from the caller and may disagree with the list.
  const auto rows = static_cast<std::int64_t>(values.size()) / numSpeakers;
  if (frame >= rows) return 0.0f;
  return values[static_cast<std::size_t>(frame * numSpeakers + speaker)];
}

}  // namespace

DiarizerTimelineConfig DiarizerTimelineConfig::defaultConfig(std::int64_t numSpeakers,
                                                             float frameDurationSeconds) {
  DiarizerTimelineConfig config;
  config.numSpeakers = numSpeakers;
  config.frameDurationSeconds = frameDurationSeconds;
  return config;
}

DiarizerTimelineConfig DiarizerTimelineConfig::sortformerDefault() {
  static const DiarizerTimelineConfig config = defaultConfig(4, standardFrameDurationSeconds);
  return config;
}

DiarizerTimelineConfig DiarizerTimelineConfig::inFrames(
    std::optional<std::int64_t> numSpeakers, std::optional<float> frameDurationSeconds,
    float onsetThreshold, float offsetThreshold, std::int64_t onsetPadFrames,
    std::int64_t offsetPadFrames, std::int64_t minFramesOn, std::int64_t minFramesOff,
    DiarizerActivityType activityType, std::optional<std::int64_t> maxStoredFrames,
    bool storeSegments) {
  DiarizerTimelineConfig config;
  config.numSpeakers = numSpeakers.value_or(1);
  config.frameDurationSeconds = frameDurationSeconds.value_or(standardFrameDurationSeconds);
  config.onsetThreshold = onsetThreshold;
  config.offsetThreshold = offsetThreshold;
  config.onsetPadFrames = onsetPadFrames;
  config.offsetPadFrames = offsetPadFrames;
  config.minFramesOn = minFramesOn;
  config.minFramesOff = minFramesOff;
  config.activityType = activityType;
  config.maxStoredFrames = maxStoredFrames;
  config.storeSegments = storeSegments;
  return config;
}

DiarizerTimelineConfig DiarizerTimelineConfig::inSeconds(
    std::optional<std::int64_t> numSpeakers, std::optional<float> frameDurationSeconds,
    float onsetThreshold, float offsetThreshold, float onsetPadSeconds, float offsetPadSeconds,
    float minDurationOn, float minDurationOff, DiarizerActivityType activityType,
    std::optional<std::int64_t> maxStoredFrames, bool storeSegments) {
  DiarizerTimelineConfig config =
      inFrames(numSpeakers, frameDurationSeconds, onsetThreshold, offsetThreshold, 0, 0, 0, 0,
               activityType, maxStoredFrames, storeSegments);
  config.setOnsetPadSeconds(onsetPadSeconds);
  config.setOffsetPadSeconds(offsetPadSeconds);
  config.setMinDurationOn(minDurationOn);
  config.setMinDurationOff(minDurationOff);
  return config;
}

DiarizerChunkResult::DiarizerChunkResult(std::int64_t startFrame,
                                         std::vector<float> finalizedPredictions,
                                         std::int64_t finalizedFrameCount,
                                         std::vector<float> tentativePredictions,
                                         std::int64_t tentativeFrameCount)
    : finalizedPredictions(std::move(finalizedPredictions)),
      finalizedFrameCount(finalizedFrameCount),
      startFrame(startFrame),
      tentativePredictions(std::move(tentativePredictions)),
      tentativeFrameCount(tentativeFrameCount) {}

float DiarizerChunkResult::probability(std::int64_t speaker, std::int64_t frame,
                                       std::int64_t numSpeakers) const {
  return valueInStep(finalizedPredictions, finalizedFrameCount, speaker, frame, numSpeakers);
}

float DiarizerChunkResult::tentativeProbability(std::int64_t speaker, std::int64_t frame,
                                                std::int64_t numSpeakers) const {
  return valueInStep(tentativePredictions, tentativeFrameCount, speaker, frame, numSpeakers);
}

}  // namespace corvane
