#include "engine/asr/streaming/sliding_window_asr_config.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "engine/asr/streaming/round_trip_text.h"
#include "engine/asr/streaming/sliding_window_asr_error.h"
#include "platform/text/number_text.h"

namespace corvane {

const SlidingWindowAsrConfig& SlidingWindowAsrConfig::defaultConfig() {
  static const SlidingWindowAsrConfig config{11.0, 2.0, 2.0, 2.0, 10.0, 0.85, {}, {}};
  return config;
}

const SlidingWindowAsrConfig& SlidingWindowAsrConfig::lenient() {
  static const SlidingWindowAsrConfig config{11.0, 1.0, 2.0, 2.0, 10.0, 0.8, {}, {}};
  return config;
}

SlidingWindowAsrConfig SlidingWindowAsrConfig::withChunk(double chunkSeconds,
                                                         double confirmationThreshold) {
  return {chunkSeconds, std::min(0.5 * chunkSeconds, 1.0),
          2.0,          2.0,
          10.0,         confirmationThreshold,
          {},           {}};
}

SlidingWindowAsrConfig SlidingWindowAsrConfig::withThreshold(double confirmationThreshold,
                                                             double chunkSeconds) {
  return withChunk(chunkSeconds, confirmationThreshold);
}

SlidingWindowAsrConfig SlidingWindowAsrConfig::withTdtConfig(TdtConfig config) const {
  SlidingWindowAsrConfig copy = *this;
  copy.tdtConfig = std::move(config);
  return copy;
}

SlidingWindowAsrConfig SlidingWindowAsrConfig::withLanguage(
    std::optional<Language> newLanguage) const {
  SlidingWindowAsrConfig copy = *this;
  copy.language = newLanguage;
  return copy;
}

std::int64_t SlidingWindowAsrConfig::samplesOf(double seconds) {
  const double samples = std::trunc(seconds * sampleRate);
  // 2⁶³ is exactly representable; anything at or beyond it (or NaN) would be undefined to cast.
  constexpr double limit = 9223372036854775808.0;
  if (std::isnan(samples)) return 0;
  if (samples >= limit) return std::numeric_limits<std::int64_t>::max();
  if (samples <= -limit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(samples);
}

std::int64_t SlidingWindowAsrConfig::windowSamples() const {
  const std::int64_t parts[] = {leftContextSamples(), chunkSamples(), rightContextSamples()};
  std::int64_t total = 0;
  for (const std::int64_t part : parts) {
    if (__builtin_add_overflow(total, part, &total)) {
      return part > 0 ? std::numeric_limits<std::int64_t>::max()
                      : std::numeric_limits<std::int64_t>::min();
    }
  }
  return total;
}

void SlidingWindowAsrConfig::validate() const {
  const std::pair<const char*, double> durations[] = {{"leftContextSeconds", leftContextSeconds},
                                                      {"chunkSeconds", chunkSeconds},
                                                      {"rightContextSeconds", rightContextSeconds}};
  for (const auto& [name, seconds] : durations) {
    if (!std::isfinite(seconds) || seconds < 0) {
      throw SlidingWindowAsrError::invalidConfiguration(
          std::string(name) + " = " + roundTripText(seconds) +
          "s must be a finite, non-negative duration");
    }
  }
  const std::int64_t samples = windowSamples();
  if (samples > maxWindowSamples) {
    throw SlidingWindowAsrError::invalidConfiguration(
        "leftContextSeconds + chunkSeconds + rightContextSeconds = " +
        roundTripText(leftContextSeconds + chunkSeconds + rightContextSeconds) + "s (" +
        platform::text::integerText(samples) +
        " samples) exceeds the model's maximum input of 15.0s (240000 samples at 16 kHz)");
  }
  if (chunkSamples() < 1) {
    throw SlidingWindowAsrError::invalidConfiguration(
        "chunkSeconds = " + roundTripText(chunkSeconds) +
        "s is shorter than one sample at 16 kHz, so the window would never advance");
  }
}

}  // namespace corvane
