#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/models/engine_variants.h"
#include "platform/ml/ml_compute_units.h"

namespace corvane {

// A downloadable language pack; the raw value is also its folder name.
enum class PocketTtsLanguage {
  english,
  french24L,
  german,
  german24L,
  italian,
  italian24L,
  portuguese,
  portuguese24L,
  spanish,
  spanish24L,
};

inline constexpr std::array<PocketTtsLanguage, 10> allPocketTtsLanguages{
    PocketTtsLanguage::english,    PocketTtsLanguage::french24L,     PocketTtsLanguage::german,
    PocketTtsLanguage::german24L,  PocketTtsLanguage::italian,       PocketTtsLanguage::italian24L,
    PocketTtsLanguage::portuguese, PocketTtsLanguage::portuguese24L, PocketTtsLanguage::spanish,
    PocketTtsLanguage::spanish24L};

std::string_view rawValue(PocketTtsLanguage language);
// Exact, case-sensitive.
std::optional<PocketTtsLanguage> pocketTtsLanguageFromRawValue(std::string_view raw);
// "v2.1/" + the raw value.
std::string repositoryPath(PocketTtsLanguage language);
// Transformer layers of the pack's language model: 6, or 24 for the "_24l" packs.
int layerCount(PocketTtsLanguage language);

// PocketTtsPrecision and PocketTtsModelPlacement are shared with the downloads' file names.

// The case name, as log lines write it.
std::string_view description(PocketTtsPrecision precision);

std::string_view rawValue(PocketTtsModelPlacement placement);
std::optional<PocketTtsModelPlacement> pocketTtsPlacementFromRawValue(std::string_view raw);

// Per-model-group compute-unit choices; an absent one takes the engine's default.
struct PocketTtsComputeUnits {
  using Units = std::optional<platform::ml::MLComputeUnits>;

  Units conditioner;
  Units flowLM;
  Units flowDecoder;
  Units mimiDecoder;
  Units mimiEncoder;

  static PocketTtsComputeUnits all(platform::ml::MLComputeUnits units);
  static PocketTtsComputeUnits defaults() { return {}; }
  static PocketTtsComputeUnits cpuAndGpu();

  struct Resolved {
    platform::ml::MLComputeUnits conditioner;
    platform::ml::MLComputeUnits flowLM;
    platform::ml::MLComputeUnits flowDecoder;
    platform::ml::MLComputeUnits mimiDecoder;

    bool operator==(const Resolved&) const = default;
  };
  // The units actually used; the Mimi encoder's default is the model store's business.
  Resolved resolved(bool forAnePlacement) const;

  bool operator==(const PocketTtsComputeUnits&) const = default;
};

}  // namespace corvane

template <>
struct std::hash<corvane::PocketTtsComputeUnits> {
  std::size_t operator()(const corvane::PocketTtsComputeUnits& units) const noexcept;
};
