#include "engine/asr/streaming/unified_config.h"

#include <cstdint>

#include "platform/text/number_text.h"

namespace corvane {

std::string UnifiedConfig::variantName() const {
  using platform::text::integerText;
  return integerText(leftFrames) + "_" + integerText(chunkFrames) + "_" + integerText(rightFrames);
}

int UnifiedConfig::latencyMs() const {
  if (sampleRate <= 0) return 0;
  const std::int64_t samples = std::int64_t{chunkFrames + rightFrames} * frameSamples;
  return static_cast<int>(samples * 1000 / sampleRate);
}

std::string_view rawValue(UnifiedEncoderPrecision precision) {
  switch (precision) {
    case UnifiedEncoderPrecision::int8:
      return "int8";
    case UnifiedEncoderPrecision::fp16:
      return "fp16";
  }
  return "int8";
}

std::optional<UnifiedEncoderPrecision> unifiedEncoderPrecisionFromRawValue(std::string_view text) {
  for (UnifiedEncoderPrecision precision :
       {UnifiedEncoderPrecision::int8, UnifiedEncoderPrecision::fp16}) {
    if (rawValue(precision) == text) return precision;
  }
  return std::nullopt;
}

}  // namespace corvane
