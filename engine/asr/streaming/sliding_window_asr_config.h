#pragma once

#include <cstdint>
#include <optional>

#include "engine/foundation/language.h"
#include "engine/foundation/tdt_config.h"

namespace corvane {

// Window geometry and confirmation rule of the sliding-window recognizer, in seconds of 16 kHz
// audio. A duration becomes a sample count by × 16000, truncated toward zero.
struct SlidingWindowAsrConfig {
  static constexpr int sampleRate = 16000;
  // The Parakeet model's longest input: 15 s.
  static constexpr std::int64_t maxWindowSamples = 240000;

  // The centre of each window, and the step from one window to the next.
  double chunkSeconds = 11.0;
  // Carried along for callers; the recognizer does not read it.
  double hypothesisChunkSeconds = 2.0;
  double leftContextSeconds = 2.0;
  // Look-ahead a live window waits for.
  double rightContextSeconds = 2.0;
  // Audio the stream must have delivered before any window confirms text.
  double minContextForConfirmation = 10.0;
  double confirmationThreshold = 0.85;
  // Absent: TdtConfig's defaults.
  std::optional<TdtConfig> tdtConfig;
  std::optional<Language> language;

  static const SlidingWindowAsrConfig& defaultConfig();
  static const SlidingWindowAsrConfig& lenient();
  // Two orders of the same arguments; hypothesisChunkSeconds = min(0.5 × chunk, 1.0).
  static SlidingWindowAsrConfig withChunk(double chunkSeconds, double confirmationThreshold);
  static SlidingWindowAsrConfig withThreshold(double confirmationThreshold, double chunkSeconds);

  SlidingWindowAsrConfig withTdtConfig(TdtConfig config) const;
  SlidingWindowAsrConfig withLanguage(std::optional<Language> newLanguage) const;

  // Truncated sample counts; a duration beyond the 64-bit range saturates.
  static std::int64_t samplesOf(double seconds);
  std::int64_t chunkSamples() const { return samplesOf(chunkSeconds); }
  std::int64_t leftContextSamples() const { return samplesOf(leftContextSeconds); }
  std::int64_t rightContextSamples() const { return samplesOf(rightContextSeconds); }
  // Left context, chunk and right context, each converted on its own.
  std::int64_t windowSamples() const;

  // Throws SlidingWindowAsrError(invalidConfiguration) for a window over 240000 samples, and
  // for a window duration that is not finite, is negative, or a chunk under one sample (the live
  // schedule would never move on).
  void validate() const;

  bool operator==(const SlidingWindowAsrConfig&) const = default;
};

}  // namespace corvane
