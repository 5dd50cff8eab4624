#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/models/engine_variants.h"

namespace corvane {

// The window geometry and decoder sizes of a Parakeet Unified model set. One encoder frame is
// `frameSamples` samples; a live window is left context, one chunk and look-ahead, in frames.
// The defaults are the application's live configuration.
struct UnifiedConfig {
  int leftFrames = 70;
  int chunkFrames = 7;
  int rightFrames = 7;
  int sampleRate = 16000;
  int frameSamples = 1280;
  int melFeatures = 128;
  int decoderLayers = 2;
  int decoderHidden = 640;
  int blankIdx = 1024;
  int maxSymbolsPerFrame = 10;

  // The three frame counts joined by "_" ("70_7_7"); it names the streaming encoder's file.
  std::string variantName() const;
  int windowSamples() const { return (leftFrames + chunkFrames + rightFrames) * frameSamples; }
  int chunkSamples() const { return chunkFrames * frameSamples; }
  int rightSamples() const { return rightFrames * frameSamples; }
  // Chunk plus look-ahead in milliseconds, truncated.
  int latencyMs() const;

  friend bool operator==(const UnifiedConfig&, const UnifiedConfig&) = default;
};

// "int8" or "fp16".
std::string_view rawValue(UnifiedEncoderPrecision precision);
// Exact match of a raw value, else nothing.
std::optional<UnifiedEncoderPrecision> unifiedEncoderPrecisionFromRawValue(std::string_view text);

}  // namespace corvane
