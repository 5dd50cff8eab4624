#include "engine/diarization/diarizer_segment.h"

#include <cmath>
#include <stdexcept>

#include "platform/text/number_text.h"

namespace corvane {

std::int64_t framesFromSeconds(float seconds, float frameDurationSeconds) {
  const float frames = std::round(seconds / frameDurationSeconds);
  // 2^63 is exact in a float; every float below it converts without overflow.
  constexpr float limit = 0x1p63f;
  if (!std::isfinite(frames) || frames >= limit || frames < -limit) {
    throw std::invalid_argument("a time in seconds has no frame index at this frame length");
  }
  return static_cast<std::int64_t>(frames);
}

DiarizerSegment::DiarizerSegment(std::int64_t speakerIndex, std::int64_t startFrame,
                                 std::int64_t endFrame, bool isFinalized,
                                 float frameDurationSeconds, float activity)
    : id(platform::Uuid::random()),
      speakerIndex(speakerIndex),
      startFrame(startFrame),
      endFrame(endFrame),
      isFinalized(isFinalized),
      frameDurationSeconds(frameDurationSeconds),
      activity(activity) {}

DiarizerSegment DiarizerSegment::fromSeconds(std::int64_t speakerIndex, float startTime,
                                             float endTime, bool isFinalized,
                                             float frameDurationSeconds, float activity) {
  return DiarizerSegment(speakerIndex, framesFromSeconds(startTime, frameDurationSeconds),
                         framesFromSeconds(endTime, frameDurationSeconds), isFinalized,
                         frameDurationSeconds, activity);
}

std::string DiarizerSegment::speakerLabel() const {
  return "Speaker " + platform::text::integerText(speakerIndex);
}

void DiarizerSegment::merge(const DiarizerSegment& other) {
  const float own = static_cast<float>(frameCount());
  const float theirs = static_cast<float>(other.frameCount());
  activity =
      own + theirs > 0.0f ? (theirs * other.activity + own * activity) / (own + theirs) : 0.0f;
  startFrame = other.startFrame < startFrame ? other.startFrame : startFrame;
  endFrame = other.endFrame > endFrame ? other.endFrame : endFrame;
}

}  // namespace corvane
