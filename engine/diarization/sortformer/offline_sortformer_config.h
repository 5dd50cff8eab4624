#pragma once

#include <cstdint>

#include "engine/models/model_names.h"

namespace corvane {

// The offline Sortformer model's geometry: windows of 384 output frames (30.72 s) of 8 mel frames
// each, overlapping by `overlapOutputFrames`.
struct OfflineSortformerConfig {
  ModelNames::Sortformer::ModelPrecision precision = ModelNames::Sortformer::ModelPrecision::fp16;
  std::int64_t windowOutputFrames = 384;
  std::int64_t subsamplingFactor = 8;
  std::int64_t numSpeakers = 4;
  std::int64_t melFeatures = 128;
  std::int64_t sampleRate = 16000;
  std::int64_t melWindow = 400;
  std::int64_t melStride = 160;
  std::int64_t overlapOutputFrames = 100;

  static OfflineSortformerConfig make(ModelNames::Sortformer::ModelPrecision precision,
                                      std::int64_t overlapOutputFrames) {
    OfflineSortformerConfig config;
    config.precision = precision;
    config.overlapOutputFrames = overlapOutputFrames;
    return config;
  }
  static OfflineSortformerConfig offlineV2_1() {
    return make(ModelNames::Sortformer::ModelPrecision::fp16, 100);
  }

  float frameDurationSeconds() const {
    return static_cast<float>(melStride) * static_cast<float>(subsamplingFactor) /
           static_cast<float>(sampleRate);
  }
  std::int64_t windowMelFrames() const { return windowOutputFrames * subsamplingFactor; }

  friend bool operator==(const OfflineSortformerConfig&, const OfflineSortformerConfig&) = default;
};

}  // namespace corvane
