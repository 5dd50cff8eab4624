#pragma once

#include <cstdint>
#include <limits>
#include <optional>

namespace corvane {

// The speech threshold that opens speech and the lower one whose silence closes it again.
struct VadThresholds {
  float speech = 0;
  float negative = 0;

  bool operator==(const VadThresholds&) const = default;
};

// How probabilities become speech: the streaming step and speech segmentation share it.
// Durations are in seconds.
struct VadSegmentationConfig {
  // Shortest speech segment kept.
  double minSpeechDuration = 0.15;
  // Silence below the negative threshold that ends speech.
  double minSilenceDuration = 0.75;
  // Longest segment before a forced split; infinity means no limit.
  double maxSpeechDuration = 14.0;
  // Padding added around speech.
  double speechPadding = 0.1;
  // Highest minimum probability a silence may have to be chosen as a split point.
  float silenceThresholdForSplit = 0.3f;
  // An explicit negative threshold; absent, it follows the speech threshold.
  std::optional<float> negativeThreshold;
  float negativeThresholdOffset = 0.15f;
  // Shortest silence recorded as a split candidate.
  double minSilenceAtMaxSpeech = 0.098;
  // With no candidate quiet enough: split at the longest silence (true) or the latest (false).
  bool useMaxPossibleSilenceAtMaxSpeech = true;

  static VadSegmentationConfig defaultConfig() { return {}; }

  // Throws std::invalid_argument for a negative duration or offset, a maximum length that is not
  // positive, or a threshold outside 0 to 1. Every operation that takes a configuration calls it.
  void validate() const;

  // The explicit negative threshold, or `baseThreshold` less the offset (at least 0.01).
  float effectiveNegativeThreshold(float baseThreshold) const;
  // Both thresholds from the detector's own threshold. An explicit negative threshold sets the
  // speech threshold too (negative + offset, at most 1), whatever the detector's threshold.
  VadThresholds effectiveThresholds(float detectorThreshold) const;

  bool operator==(const VadSegmentationConfig&) const = default;
};

// Samples in `seconds` at `sampleRate`, truncating, except that a product within a millionth
// of a sample of a whole number is that number. Throws std::invalid_argument for a value that
// is not finite or whose sample count does not fit 64 bits.
std::int64_t vadSampleCount(double seconds, int sampleRate = 16000);

}  // namespace corvane
