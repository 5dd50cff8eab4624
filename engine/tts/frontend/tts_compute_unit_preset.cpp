#include "engine/tts/frontend/tts_compute_unit_preset.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>

namespace corvane::TtsComputeUnitPresets {

namespace {

using platform::ml::MLComputeUnits;

struct PresetRow {
  TtsComputeUnitPreset preset;
  std::string_view rawValue;
  std::string_view identifier;
  std::initializer_list<std::string_view> acceptedNames;
  std::optional<MLComputeUnits> computeUnits;
};

// In declaration order: parse takes the first row that accepts a name.
const std::array<PresetRow, 5>& presetRows() {
  static const std::array<PresetRow, 5> rows{{
      {TtsComputeUnitPreset::default_, "default", "default", {"default"}, std::nullopt},
      {TtsComputeUnitPreset::allAne,
       "allAne",
       "all-ane",
       {"all-ane", "ane", "neural-engine"},
       MLComputeUnits::cpuAndNeuralEngine},
      {TtsComputeUnitPreset::cpuAndGpu,
       "cpuAndGpu",
       "cpu-and-gpu",
       {"cpu-and-gpu", "cpuandgpu", "gpu"},
       MLComputeUnits::cpuAndGPU},
      {TtsComputeUnitPreset::cpuOnly,
       "cpuOnly",
       "cpu-only",
       {"cpu-only", "cpu", "cpuonly"},
       MLComputeUnits::cpuOnly},
      {TtsComputeUnitPreset::aneTailGpu,
       "aneTailGpu",
       "ane-tail-gpu",
       {"ane-tail-gpu", "anetailgpu", "m5"},
       std::nullopt},
  }};
  return rows;
}

const PresetRow& presetRow(TtsComputeUnitPreset preset) {
  return presetRows()[static_cast<std::size_t>(preset)];
}

}  // namespace

std::span<const TtsComputeUnitPreset> allCases() {
  static constexpr std::array<TtsComputeUnitPreset, 5> cases{
      TtsComputeUnitPreset::default_, TtsComputeUnitPreset::allAne, TtsComputeUnitPreset::cpuAndGpu,
      TtsComputeUnitPreset::cpuOnly, TtsComputeUnitPreset::aneTailGpu};
  return cases;
}

std::string_view rawValue(TtsComputeUnitPreset preset) { return presetRow(preset).rawValue; }

std::optional<TtsComputeUnitPreset> fromRawValue(std::string_view text) {
  for (const PresetRow& row : presetRows()) {
    if (row.rawValue == text) return row.preset;
  }
  return std::nullopt;
}

std::string_view identifier(TtsComputeUnitPreset preset) { return presetRow(preset).identifier; }

std::optional<TtsComputeUnitPreset> parse(std::string_view text) {
  // Names are ASCII, so an ASCII fold is the whole of the lower-casing they need.
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  for (const PresetRow& row : presetRows()) {
    const auto& names = row.acceptedNames;
    if (std::find(names.begin(), names.end(), lowered) != names.end()) return row.preset;
  }
  return std::nullopt;
}

std::optional<MLComputeUnits> computeUnits(TtsComputeUnitPreset preset) {
  return presetRow(preset).computeUnits;
}

}  // namespace corvane::TtsComputeUnitPresets
