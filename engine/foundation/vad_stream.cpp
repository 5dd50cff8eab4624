#include "engine/foundation/vad_stream.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace corvane {

namespace {

// Rounds half away from zero at `decimals` places.
double secondsAt(std::int64_t sampleIndex, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(static_cast<double>(sampleIndex) / 16000.0 * scale) / scale;
}

}  // namespace

VadStreamResult advanceVadStream(const VadStreamState& state, float probability,
                                 std::int64_t chunkSampleCount, const VadState& modelState,
                                 VadThresholds thresholds, const VadSegmentationConfig& config,
                                 bool returnSeconds, int timeResolution) {
  config.validate();
  std::int64_t end = 0;
  if (__builtin_add_overflow(state.processedSamples, chunkSampleCount, &end)) {
    throw std::overflow_error("VAD stream position overflow");
  }
  const std::int64_t padSamples = vadSampleCount(config.speechPadding);
  const std::int64_t minSilenceSamples = vadSampleCount(config.minSilenceDuration);

  VadStreamResult result;
  result.probability = probability;
  result.state = state;
  result.state.modelState = modelState;
  result.state.processedSamples = end;
  VadStreamState& next = result.state;

  if (probability >= thresholds.speech) {
    next.tempEndSample.reset();
    if (!next.triggered) {
      next.triggered = true;
      result.event = VadStreamEvent{VadStreamEvent::Kind::speechStart,
                                    std::max<std::int64_t>(0, end - padSamples - chunkSampleCount),
                                    std::nullopt};
    }
  } else if (probability < thresholds.negative && next.triggered) {
    if (!next.tempEndSample) {
      next.tempEndSample = end;
    }
    if (end - *next.tempEndSample >= minSilenceSamples) {
      result.event = VadStreamEvent{
          VadStreamEvent::Kind::speechEnd,
          std::max<std::int64_t>(0, *next.tempEndSample + padSamples - chunkSampleCount),
          std::nullopt};
      next.triggered = false;
      next.tempEndSample.reset();
    }
  }
  if (result.event && returnSeconds) {
    result.event->time = secondsAt(result.event->sampleIndex, timeResolution);
  }
  return result;
}

}  // namespace corvane
