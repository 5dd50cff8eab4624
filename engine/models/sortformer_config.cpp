#include "engine/models/sortformer_config.h"

#include <algorithm>

namespace corvane {
namespace {

using ModelNames::Sortformer::ModelPrecision;
using ModelNames::Sortformer::Variant;

struct SortformerGeometry {
  std::int64_t chunkLen;
  std::int64_t rightContext;
  std::int64_t fifoLen;
  std::int64_t updatePeriod;
};

constexpr SortformerGeometry kFastGeometry{6, 7, 40, 31};
constexpr SortformerGeometry kBalancedGeometry{6, 7, 188, 144};
constexpr SortformerGeometry kHighContextGeometry{340, 40, 40, 340};
constexpr SortformerGeometry kEfficientGeometry{25, 7, 40, 31};

SortformerConfig sortformerPreset(Variant variant, const SortformerGeometry& geometry) {
  return SortformerConfig::make(variant, ModelPrecision::fp16, geometry.chunkLen, 1,
                                geometry.rightContext, geometry.fifoLen, 188, geometry.updatePeriod,
                                0.2f, 3, 0.25f, 0.05f, 0.75f, 1.5f, 0.5f, false);
}

}  // namespace

SortformerConfig SortformerConfig::make(
    std::optional<Variant> modelVariant, ModelPrecision precision, std::int64_t chunkLen,
    std::int64_t chunkLeftContext, std::int64_t chunkRightContext, std::int64_t fifoLen,
    std::int64_t spkcacheLen, std::int64_t spkcacheUpdatePeriod, float silenceThreshold,
    std::int64_t spkcacheSilFramesPerSpk, float predScoreThreshold, float scoresBoostLatest,
    float strongBoostRate, float weakBoostRate, float minPosScoresRate, bool debugMode) {
  SortformerConfig config;
  config.modelVariant = modelVariant;
  config.precision = precision;
  config.chunkLen = std::max<std::int64_t>(chunkLen, 1);
  config.chunkLeftContext = chunkLeftContext;
  config.chunkRightContext = chunkRightContext;
  config.fifoLen = fifoLen;
  config.spkcacheLen = std::max(spkcacheLen, numSpeakers * (spkcacheSilFramesPerSpk + 1));
  config.spkcacheUpdatePeriod =
      std::max(std::min(spkcacheUpdatePeriod, fifoLen + config.chunkLen), config.chunkLen);
  config.silenceThreshold = silenceThreshold;
  config.spkcacheSilFramesPerSpk = spkcacheSilFramesPerSpk;
  config.predScoreThreshold = predScoreThreshold;
  config.scoresBoostLatest = scoresBoostLatest;
  config.strongBoostRate = strongBoostRate;
  config.weakBoostRate = weakBoostRate;
  config.minPosScoresRate = minPosScoresRate;
  config.debugMode = debugMode;
  return config;
}

const SortformerConfig& SortformerConfig::defaultConfig() { return fastV2_1(); }

const SortformerConfig& SortformerConfig::fastV2() {
  static const SortformerConfig preset = sortformerPreset(Variant::fastV2, kFastGeometry);
  return preset;
}

const SortformerConfig& SortformerConfig::fastV2_1() {
  static const SortformerConfig preset = sortformerPreset(Variant::fastV2_1, kFastGeometry);
  return preset;
}

const SortformerConfig& SortformerConfig::balancedV2() {
  static const SortformerConfig preset = sortformerPreset(Variant::balancedV2, kBalancedGeometry);
  return preset;
}

const SortformerConfig& SortformerConfig::balancedV2_1() {
  static const SortformerConfig preset = sortformerPreset(Variant::balancedV2_1, kBalancedGeometry);
  return preset;
}

const SortformerConfig& SortformerConfig::highContextV2() {
  static const SortformerConfig preset =
      sortformerPreset(Variant::highContextV2, kHighContextGeometry);
  return preset;
}

const SortformerConfig& SortformerConfig::highContextV2_1() {
  static const SortformerConfig preset =
      sortformerPreset(Variant::highContextV2_1, kHighContextGeometry);
  return preset;
}

const SortformerConfig& SortformerConfig::efficientV2_1() {
  static const SortformerConfig preset =
      sortformerPreset(Variant::efficientV2_1, kEfficientGeometry);
  return preset;
}

const SortformerConfig& ModelNames::Sortformer::config(Variant variant) {
  switch (variant) {
    case Variant::fastV2:
      return SortformerConfig::fastV2();
    case Variant::fastV2_1:
      return SortformerConfig::fastV2_1();
    case Variant::balancedV2:
      return SortformerConfig::balancedV2();
    case Variant::balancedV2_1:
      return SortformerConfig::balancedV2_1();
    case Variant::highContextV2:
      return SortformerConfig::highContextV2();
    case Variant::highContextV2_1:
      return SortformerConfig::highContextV2_1();
    case Variant::efficientV2_1:
      return SortformerConfig::efficientV2_1();
  }
  return SortformerConfig::defaultConfig();
}

bool ModelNames::Sortformer::matches(Variant variant, const SortformerConfig& configuration) {
  return config(variant).isCompatible(configuration);
}

std::optional<std::string> ModelNames::Sortformer::configModelFile(
    const SortformerConfig& configuration) {
  if (!configuration.modelVariant) return std::nullopt;
  return streamingModelFile(configuration.precision, *configuration.modelVariant);
}

}  // namespace corvane
