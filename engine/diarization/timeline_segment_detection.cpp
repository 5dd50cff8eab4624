// The timeline's segment detector: per slot a hysteresis detector with padding, a minimum run
// length and bridging of short gaps, whose open state carries from one block to the next.
#include <algorithm>
#include <cmath>

#include "engine/diarization/diarizer_timeline.h"

namespace corvane {
namespace {

float segmentActivityValue(float value, DiarizerActivityType type) {
  if (type == DiarizerActivityType::sigmoids) return value;
  // Clamped so that certain frames still give a finite log-odds.
  const float clamped = value <= 1e-6f ? 1e-6f : std::min(value, 0.999999f);
  return std::log(clamped / (1.0f - clamped));
}

}  // namespace

void DiarizerTimeline::Locked::emitSegment(std::int64_t slot, std::int64_t startFrame,
                                           std::int64_t endFrame, float activitySum,
                                           std::int64_t activeFrameCount, bool finalized,
                                           std::vector<DiarizerSegment>& finalizedSegments,
                                           std::vector<DiarizerSegment>& tentativeSegments) {
  const DiarizerTimelineConfig& config = timeline_.config_;
  const float activity =
      activeFrameCount > 0 ? activitySum / static_cast<float>(activeFrameCount) : 0.0f;
  const DiarizerSegment segment(slot, startFrame, endFrame, finalized, config.frameDurationSeconds,
                                activity);
  if (config.storeSegments) {
    std::shared_ptr<DiarizerSpeaker>& speaker = timeline_.speakers_[slot];
    if (!speaker) speaker = std::make_shared<DiarizerSpeaker>(platform::Uuid::random(), slot);
    if (finalized) {
      speaker->appendFinalizedSegment(segment);
    } else {
      speaker->appendTentativeSegment(segment);
    }
  }
  (finalized ? finalizedSegments : tentativeSegments).push_back(segment);
}

void DiarizerTimeline::Locked::detectSegments(std::span<const float> predictions, bool isFinalized,
                                              bool closeOpenSegments,
                                              std::vector<DiarizerSegment>& finalizedSegments,
                                              std::vector<DiarizerSegment>& tentativeSegments) {
  const DiarizerTimelineConfig& config = timeline_.config_;
  const std::int64_t numSpeakers = config.numSpeakers;
  const auto frames = static_cast<std::int64_t>(predictions.size()) / numSpeakers;
  if (frames == 0 && !closeOpenSegments) return;

  const std::int64_t blockStart = timeline_.finalizedCursorFrame_;
  const std::int64_t blockEnd = blockStart + frames;
  const std::int64_t padFrames = config.onsetPadFrames + config.offsetPadFrames;
  const std::int64_t minSegmentFrames = config.minFramesOn + padFrames;
  const std::int64_t finalizeBefore = blockEnd - config.minFramesOff - padFrames;
  const std::int64_t closeEnd = blockEnd + config.offsetPadFrames;
  const auto emit = [&](std::int64_t slot, std::int64_t start, std::int64_t end, float sum,
                        std::int64_t count, bool finalized) {
    emitSegment(slot, start, end, sum, count, finalized, finalizedSegments, tentativeSegments);
  };

  for (std::int64_t slot = 0; slot < numSpeakers; ++slot) {
    SegmentScratch scratch = timeline_.scratches_[static_cast<std::size_t>(slot)];
    for (std::int64_t k = 0; k < frames; ++k) {
      const std::int64_t frame = blockStart + k;
      const float value = predictions[static_cast<std::size_t>(k * numSpeakers + slot)];
      if (scratch.speaking) {
        if (value >= config.offsetThreshold) {
          scratch.unmergedActivitySum += segmentActivityValue(value, config.activityType);
          ++scratch.unmergedActiveFrameCount;
          continue;
        }
        // Below the offset, or not a number: the run ends here.
        scratch.speaking = false;
        const std::int64_t runEnd = frame + config.offsetPadFrames;
        if (runEnd >= scratch.unmergedStartFrame + minSegmentFrames) {
          scratch.endFrame = runEnd;
          scratch.activitySum += scratch.unmergedActivitySum;
          scratch.activeFrameCount += scratch.unmergedActiveFrameCount;
          scratch.hasSegment = true;
        } else {
          // A too-short run that had reopened a pending segment leaves it pending unchanged.
          scratch.hasSegment = scratch.endFrame >= scratch.startFrame + minSegmentFrames;
        }
      } else if (value > config.onsetThreshold) {
        const std::int64_t runStart = frame - config.onsetPadFrames;
        scratch.unmergedStartFrame = runStart;
        scratch.unmergedActivitySum = segmentActivityValue(value, config.activityType);
        scratch.unmergedActiveFrameCount = 1;
        scratch.speaking = true;
        if (scratch.hasSegment && scratch.endFrame + config.minFramesOff >= runStart) {
          scratch.hasSegment = false;  // bridged: the run extends the pending segment
        } else if (scratch.hasSegment) {
          emit(slot, scratch.startFrame, scratch.endFrame, scratch.activitySum,
               scratch.activeFrameCount, isFinalized);
          scratch.startFrame = runStart;
          scratch.activitySum = 0.0f;
          scratch.activeFrameCount = 0;
          scratch.hasSegment = false;
        } else {
          scratch.startFrame = runStart;
        }
      }
    }

    if (isFinalized) {
      // Past finalizeBefore no later run can bridge to the pending segment: it is final.
      if (scratch.hasSegment && scratch.endFrame < finalizeBefore) {
        emit(slot, scratch.startFrame, scratch.endFrame, scratch.activitySum,
             scratch.activeFrameCount, true);
        scratch.activitySum = 0.0f;
        scratch.activeFrameCount = 0;
        scratch.hasSegment = false;
      }
      timeline_.scratches_[static_cast<std::size_t>(slot)] = scratch;
      continue;
    }
    if (scratch.hasSegment) {
      emit(slot, scratch.startFrame, scratch.endFrame, scratch.activitySum,
           scratch.activeFrameCount, false);
    }
    if (!closeOpenSegments || !scratch.speaking ||
        closeEnd < scratch.startFrame + minSegmentFrames) {
      continue;
    }
    if (closeEnd >= scratch.unmergedStartFrame + minSegmentFrames) {
      emit(slot, scratch.startFrame, closeEnd, scratch.activitySum + scratch.unmergedActivitySum,
           scratch.activeFrameCount + scratch.unmergedActiveFrameCount, false);
    } else {
      // The open run alone is too short, but the segment it reopened already counts.
      emit(slot, scratch.startFrame, scratch.endFrame, scratch.activitySum,
           scratch.activeFrameCount, false);
    }
  }
}

}  // namespace corvane
