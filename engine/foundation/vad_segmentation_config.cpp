#include "engine/foundation/vad_segmentation_config.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/text/number_text.h"

namespace corvane {

namespace {

void require(bool holds, const char* what) {
  if (!holds) {
    throw std::invalid_argument(std::string("VadSegmentationConfig: ") + what);
  }
}

// Also rejects NaN, which fails every comparison.
bool isUnitInterval(double value) { return value >= 0 && value <= 1; }

}  // namespace

void VadSegmentationConfig::validate() const {
  require(minSpeechDuration >= 0, "minSpeechDuration must be at least 0");
  require(minSilenceDuration >= 0, "minSilenceDuration must be at least 0");
  require(speechPadding >= 0, "speechPadding must be at least 0");
  require(minSilenceAtMaxSpeech >= 0, "minSilenceAtMaxSpeech must be at least 0");
  require(maxSpeechDuration > 0, "maxSpeechDuration must be more than 0");
  require(isUnitInterval(silenceThresholdForSplit), "silenceThresholdForSplit must be in 0...1");
  require(negativeThresholdOffset >= 0, "negativeThresholdOffset must be at least 0");
  require(!negativeThreshold || isUnitInterval(*negativeThreshold),
          "negativeThreshold must be in 0...1");
}

float VadSegmentationConfig::effectiveNegativeThreshold(float baseThreshold) const {
  if (negativeThreshold) {
    return *negativeThreshold;
  }
  return std::max(0.01f, baseThreshold - negativeThresholdOffset);
}

VadThresholds VadSegmentationConfig::effectiveThresholds(float detectorThreshold) const {
  if (negativeThreshold) {
    return {std::min(1.0f, *negativeThreshold + negativeThresholdOffset), *negativeThreshold};
  }
  return {detectorThreshold, effectiveNegativeThreshold(detectorThreshold)};
}

std::int64_t vadSampleCount(double seconds, int sampleRate) {
  const double product = seconds * sampleRate;
  // A time made by dividing a sample position by the rate comes back a hair below it now and
  // then (1001 / 16000 × 16000 = 1000.99...); truncating that would lose a sample.
  const double nearest = std::round(product);
  const double samples = std::fabs(product - nearest) < 1e-6 ? nearest : std::trunc(product);
  // 2^63 itself is out of range; every double below it converts exactly.
  if (!std::isfinite(samples) || samples >= 9223372036854775808.0 ||
      samples < -9223372036854775808.0) {
    throw std::invalid_argument("a duration of " + platform::text::fixedPointText(seconds, 6) +
                                " s has no 64-bit sample count");
  }
  return static_cast<std::int64_t>(samples);
}

}  // namespace corvane
