#pragma once

#include <cstdint>
#include <optional>

#include "engine/foundation/vad_segmentation_config.h"
#include "engine/foundation/vad_state.h"

namespace corvane {

// One stream's progress through the streaming step; the caller keeps it, so one detector serves
// any number of streams.
struct VadStreamState {
  VadState modelState;
  // Inside speech.
  bool triggered = false;
  // Stream position where the pending stretch of silence began; only while triggered.
  std::optional<std::int64_t> tempEndSample;
  // Samples fed so far, each chunk counted at its real length.
  std::int64_t processedSamples = 0;

  static VadStreamState initial() { return {}; }

  bool operator==(const VadStreamState&) const = default;
};

struct VadStreamEvent {
  enum class Kind { speechStart, speechEnd };

  Kind kind = Kind::speechStart;
  // Position in the stream, in samples.
  std::int64_t sampleIndex = 0;
  // The same position in seconds, when the caller asked for it.
  std::optional<double> time;

  bool isSpeechStart() const { return kind == Kind::speechStart; }
  bool isSpeechEnd() const { return kind == Kind::speechEnd; }

  bool operator==(const VadStreamEvent&) const = default;
};

struct VadStreamResult {
  VadStreamState state;
  // At most one event per chunk.
  std::optional<VadStreamEvent> event;
  float probability = 0;
};

// The streaming state machine for one scored chunk of `chunkSampleCount` real samples: speech
// starts at the first chunk at or above the speech threshold (moved back by the padding) and
// ends once silence below the negative threshold has lasted the minimum silence (moved forward
// by the padding). `timeResolution` is the number of decimals of an event's `time`.
// Throws std::invalid_argument for an invalid configuration and std::overflow_error when the
// stream position no longer fits 64 bits.
VadStreamResult advanceVadStream(const VadStreamState& state, float probability,
                                 std::int64_t chunkSampleCount, const VadState& modelState,
                                 VadThresholds thresholds, const VadSegmentationConfig& config,
                                 bool returnSeconds, int timeResolution);

}  // namespace corvane
