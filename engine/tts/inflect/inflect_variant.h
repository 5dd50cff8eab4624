#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace corvane {

// The two Inflect model sizes, each a folder of the one hub repository.
enum class InflectVariant { micro, nano };

// "micro", "nano": the raw value is also the variant's folder in the repository.
std::string_view rawValue(InflectVariant variant);
std::string_view subdirectory(InflectVariant variant);
// Exactly "micro" or "nano" (case-sensitive), else nothing.
std::optional<InflectVariant> inflectVariantFromRawValue(std::string_view text);

inline constexpr std::array<InflectVariant, 2> kInflectVariants{InflectVariant::micro,
                                                                InflectVariant::nano};

}  // namespace corvane
