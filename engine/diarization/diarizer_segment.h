#pragma once

#include <compare>
#include <cstdint>
#include <string>

#include "platform/uuid/uuid.h"

namespace corvane {

// Seconds as a whole number of model frames, halves away from zero. Throws
// std::invalid_argument when the count is not finite or leaves the signed 64-bit range (a frame
// length of zero, a time that is not a number), since no frame index could stand for it.
std::int64_t framesFromSeconds(float seconds, float frameDurationSeconds);

// One speaker's stretch of activity on a timeline, in model frames [startFrame, endFrame).
// Segments are equal and ordered by their frames and slot alone: the id, the flag and the
// activity say nothing about where the speech is.
struct DiarizerSegment {
  platform::Uuid id;
  std::int64_t speakerIndex = 0;
  std::int64_t startFrame = 0;  // may lie before frame 0 after onset padding
  std::int64_t endFrame = 0;
  bool isFinalized = false;
  float frameDurationSeconds = 0.0f;
  float activity = 0.0f;

  DiarizerSegment(std::int64_t speakerIndex, std::int64_t startFrame, std::int64_t endFrame,
                  bool isFinalized, float frameDurationSeconds, float activity);
  // Frames from times in seconds, each rounded half away from zero; throws
  // std::invalid_argument where framesFromSeconds does.
  static DiarizerSegment fromSeconds(std::int64_t speakerIndex, float startTime, float endTime,
                                     bool isFinalized, float frameDurationSeconds, float activity);

  std::int64_t frameCount() const { return endFrame - startFrame; }
  float duration() const { return static_cast<float>(frameCount()) * frameDurationSeconds; }
  float startTime() const { return static_cast<float>(startFrame) * frameDurationSeconds; }
  float endTime() const { return static_cast<float>(endFrame) * frameDurationSeconds; }
  std::string speakerLabel() const;

  // Touching segments overlap.
  bool overlaps(const DiarizerSegment& other) const {
    return endFrame >= other.startFrame && other.endFrame >= startFrame;
  }
  // Covers both spans; the activity becomes the frame-weighted mean of the two.
  void merge(const DiarizerSegment& other);
  void extendEnd(std::int64_t frame) { endFrame = frame > endFrame ? frame : endFrame; }
  void extendStart(std::int64_t frame) { startFrame = frame < startFrame ? frame : startFrame; }

  friend bool operator==(const DiarizerSegment& a, const DiarizerSegment& b) {
    return a.startFrame == b.startFrame && a.endFrame == b.endFrame &&
           a.speakerIndex == b.speakerIndex;
  }
  friend std::strong_ordering operator<=>(const DiarizerSegment& a, const DiarizerSegment& b) {
    if (const auto order = a.startFrame <=> b.startFrame; order != 0) return order;
    if (const auto order = a.endFrame <=> b.endFrame; order != 0) return order;
    return a.speakerIndex <=> b.speakerIndex;
  }
};

}  // namespace corvane
