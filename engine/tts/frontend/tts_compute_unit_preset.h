#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "platform/ml/ml_compute_units.h"

namespace corvane {

// Which processors a synthesis model runs on, as a user names it.
enum class TtsComputeUnitPreset { default_, allAne, cpuAndGpu, cpuOnly, aneTailGpu };

namespace TtsComputeUnitPresets {

// Every preset, in declaration order.
std::span<const TtsComputeUnitPreset> allCases();

// The camel-case name ("allAne"), and the preset whose raw value is exactly `text`.
std::string_view rawValue(TtsComputeUnitPreset preset);
std::optional<TtsComputeUnitPreset> fromRawValue(std::string_view text);

// The lower-case hyphenated name ("all-ane").
std::string_view identifier(TtsComputeUnitPreset preset);

// A user-supplied name, lower-cased but not trimmed; none when no preset accepts it.
std::optional<TtsComputeUnitPreset> parse(std::string_view text);

// The compute units the preset asks for; none leaves the choice to the engine.
std::optional<platform::ml::MLComputeUnits> computeUnits(TtsComputeUnitPreset preset);

}  // namespace TtsComputeUnitPresets

}  // namespace corvane
