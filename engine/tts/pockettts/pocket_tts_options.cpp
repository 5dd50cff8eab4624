#include "engine/tts/pockettts/pocket_tts_options.h"

#include <algorithm>

namespace corvane {

namespace {

constexpr std::array<std::string_view, 10> pocketTtsLanguageRawValues{
    "english",     "french_24l", "german",         "german_24l", "italian",
    "italian_24l", "portuguese", "portuguese_24l", "spanish",    "spanish_24l"};

}  // namespace

std::string_view rawValue(PocketTtsLanguage language) {
  return pocketTtsLanguageRawValues[static_cast<std::size_t>(language)];
}

std::optional<PocketTtsLanguage> pocketTtsLanguageFromRawValue(std::string_view raw) {
  const auto found =
      std::find(pocketTtsLanguageRawValues.begin(), pocketTtsLanguageRawValues.end(), raw);
  if (found == pocketTtsLanguageRawValues.end()) return std::nullopt;
  return allPocketTtsLanguages[static_cast<std::size_t>(found -
                                                        pocketTtsLanguageRawValues.begin())];
}

std::string repositoryPath(PocketTtsLanguage language) {
  return "v2.1/" + std::string(rawValue(language));
}

int layerCount(PocketTtsLanguage language) { return rawValue(language).ends_with("_24l") ? 24 : 6; }

std::string_view description(PocketTtsPrecision precision) {
  return precision == PocketTtsPrecision::fp16 ? "fp16" : "int8";
}

std::string_view rawValue(PocketTtsModelPlacement placement) {
  switch (placement) {
    case PocketTtsModelPlacement::gpu:
      return "gpu";
    case PocketTtsModelPlacement::ane:
      return "ane";
    case PocketTtsModelPlacement::aneState:
      return "ane-state";
  }
  return "gpu";
}

std::optional<PocketTtsModelPlacement> pocketTtsPlacementFromRawValue(std::string_view raw) {
  for (const auto placement : {PocketTtsModelPlacement::gpu, PocketTtsModelPlacement::ane,
                               PocketTtsModelPlacement::aneState}) {
    if (rawValue(placement) == raw) return placement;
  }
  return std::nullopt;
}

PocketTtsComputeUnits PocketTtsComputeUnits::all(platform::ml::MLComputeUnits units) {
  return {units, units, units, units, units};
}

PocketTtsComputeUnits PocketTtsComputeUnits::cpuAndGpu() {
  using platform::ml::MLComputeUnits;
  return {MLComputeUnits::cpuAndGPU, MLComputeUnits::cpuAndGPU, MLComputeUnits::cpuAndGPU,
          MLComputeUnits::cpuOnly, MLComputeUnits::cpuAndGPU};
}

PocketTtsComputeUnits::Resolved PocketTtsComputeUnits::resolved(bool forAnePlacement) const {
  using platform::ml::MLComputeUnits;
  return {
      conditioner.value_or(MLComputeUnits::all),
      flowLM.value_or(forAnePlacement ? MLComputeUnits::cpuAndNeuralEngine : MLComputeUnits::all),
      flowDecoder.value_or(MLComputeUnits::all), mimiDecoder.value_or(MLComputeUnits::cpuOnly)};
}

}  // namespace corvane

std::size_t std::hash<corvane::PocketTtsComputeUnits>::operator()(
    const corvane::PocketTtsComputeUnits& units) const noexcept {
  std::size_t seed = 0;
  for (const auto& member :
       {units.conditioner, units.flowLM, units.flowDecoder, units.mimiDecoder, units.mimiEncoder}) {
    // Absent is its own value, apart from every raw value.
    const std::size_t value = member ? static_cast<std::size_t>(*member) + 1 : 0;
    seed = seed * 31 + value;
  }
  return seed;
}
