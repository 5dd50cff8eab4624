#include "engine/models/engine_variants.h"

#include <algorithm>
#include <array>

namespace corvane {

std::string_view rawValue(CanaryPrecision precision) {
  switch (precision) {
    case CanaryPrecision::int4:
      return "int4";
    case CanaryPrecision::fp16:
      return "fp16";
    case CanaryPrecision::int8:
      return "int8";
  }
  return "int4";
}

std::optional<CanaryPrecision> canaryPrecisionFromRawValue(std::string_view text) {
  for (CanaryPrecision precision :
       {CanaryPrecision::int4, CanaryPrecision::fp16, CanaryPrecision::int8}) {
    if (rawValue(precision) == text) return precision;
  }
  return std::nullopt;
}

namespace {

constexpr std::array<ChatterboxNanoOutputCapacity, 2> kChatterboxNanoCapacities{
    ChatterboxNanoOutputCapacity::standard, ChatterboxNanoOutputCapacity::extended};
// The silence codes appended after generation take slots of the flow decoder too.
constexpr std::int64_t kChatterboxNanoSilenceCodes = 3;

}  // namespace

std::span<const ChatterboxNanoOutputCapacity> ChatterboxNanoOutputCapacities::allCases() {
  return kChatterboxNanoCapacities;
}

std::string_view ChatterboxNanoOutputCapacities::rawValue(ChatterboxNanoOutputCapacity capacity) {
  return capacity == ChatterboxNanoOutputCapacity::extended ? "extended" : "standard";
}

std::optional<ChatterboxNanoOutputCapacity> ChatterboxNanoOutputCapacities::fromRawValue(
    std::string_view text) {
  for (ChatterboxNanoOutputCapacity capacity : kChatterboxNanoCapacities) {
    if (rawValue(capacity) == text) return capacity;
  }
  return std::nullopt;
}

int ChatterboxNanoOutputCapacities::flowTokenCount(ChatterboxNanoOutputCapacity capacity) {
  return capacity == ChatterboxNanoOutputCapacity::extended ? 1000 : 500;
}

int ChatterboxNanoOutputCapacities::melFrameCount(ChatterboxNanoOutputCapacity capacity) {
  return 2 * flowTokenCount(capacity);
}

std::int64_t ChatterboxNanoOutputCapacities::maxGeneratedTokens(
    ChatterboxNanoOutputCapacity capacity, std::int64_t promptTokens) {
  const std::int64_t slots = flowTokenCount(capacity);
  return std::max<std::int64_t>(0, slots - promptTokens - kChatterboxNanoSilenceCodes);
}

}  // namespace corvane
