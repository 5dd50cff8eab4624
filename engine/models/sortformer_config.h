#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/models/model_names.h"

namespace corvane {

// The geometry and thresholds of one streaming Sortformer setup. Every published model is built
// for exactly one geometry, so the presets mirror the model variants.
struct SortformerConfig {
  static constexpr std::int64_t numSpeakers = 4;
  static constexpr std::int64_t preEncoderDims = 512;
  static constexpr std::int64_t subsamplingFactor = 8;
  static constexpr std::int64_t sampleRate = 16000;
  static constexpr std::int64_t melWindow = 400;
  static constexpr std::int64_t melStride = 160;
  static constexpr std::int64_t melFeatures = 128;
  static constexpr std::int64_t maxIndex = 99999;

  std::optional<ModelNames::Sortformer::Variant> modelVariant;
  ModelNames::Sortformer::ModelPrecision precision = ModelNames::Sortformer::ModelPrecision::fp16;
  std::int64_t chunkLen = 6;
  std::int64_t chunkLeftContext = 1;
  std::int64_t chunkRightContext = 7;
  std::int64_t fifoLen = 40;
  std::int64_t spkcacheLen = 188;
  std::int64_t spkcacheUpdatePeriod = 31;
  float silenceThreshold = 0.2f;
  std::int64_t spkcacheSilFramesPerSpk = 3;
  float predScoreThreshold = 0.25f;
  float scoresBoostLatest = 0.05f;
  float strongBoostRate = 0.75f;
  float weakBoostRate = 1.5f;
  float minPosScoresRate = 0.5f;
  bool debugMode = false;

  // Stores the values with three adjustments that keep the geometry workable: a core of at
  // least one frame, a cache that holds every speaker's silence slots plus one frame, and an
  // update period between the core and what FIFO and core can hold.
  static SortformerConfig make(std::optional<ModelNames::Sortformer::Variant> modelVariant,
                               ModelNames::Sortformer::ModelPrecision precision,
                               std::int64_t chunkLen, std::int64_t chunkLeftContext,
                               std::int64_t chunkRightContext, std::int64_t fifoLen,
                               std::int64_t spkcacheLen, std::int64_t spkcacheUpdatePeriod,
                               float silenceThreshold, std::int64_t spkcacheSilFramesPerSpk,
                               float predScoreThreshold, float scoresBoostLatest,
                               float strongBoostRate, float weakBoostRate, float minPosScoresRate,
                               bool debugMode);

  static const SortformerConfig& defaultConfig();
  static const SortformerConfig& fastV2();
  static const SortformerConfig& fastV2_1();
  static const SortformerConfig& balancedV2();
  static const SortformerConfig& balancedV2_1();
  static const SortformerConfig& highContextV2();
  static const SortformerConfig& highContextV2_1();
  static const SortformerConfig& efficientV2_1();

  float frameDurationSeconds() const {
    return static_cast<float>(subsamplingFactor * melStride) / static_cast<float>(sampleRate);
  }
  // Mel frames in a chunk's core, and in a whole chunk with both contexts.
  std::int64_t coreFrames() const { return chunkLen * subsamplingFactor; }
  std::int64_t chunkMelFrames() const {
    return (chunkLen + chunkLeftContext + chunkRightContext) * subsamplingFactor;
  }
  // Whether a model made for `other` can serve this configuration: the same chunk size and the
  // same FIFO and cache rows.
  bool isCompatible(const SortformerConfig& other) const {
    return chunkMelFrames() == other.chunkMelFrames() && fifoLen == other.fifoLen &&
           spkcacheLen == other.spkcacheLen;
  }

  friend bool operator==(const SortformerConfig&, const SortformerConfig&) = default;
};

namespace ModelNames::Sortformer {
// The preset made for `variant`.
const SortformerConfig& config(Variant variant);
// Whether a model of `variant` fits `configuration` (its chunk size, FIFO and cache rows).
bool matches(Variant variant, const SortformerConfig& configuration);
// The streaming model file of the configuration's variant and precision; absent without a
// variant.
std::optional<std::string> configModelFile(const SortformerConfig& configuration);
}  // namespace ModelNames::Sortformer

}  // namespace corvane
