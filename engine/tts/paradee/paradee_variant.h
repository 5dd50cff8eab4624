#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "engine/models/repo.h"

namespace corvane {

// The two builds of the Paradee models, each in a folder of its own in the hub repository.
enum class ParadeeVariant { int8, fp32 };

namespace ParadeeVariants {

// int8, then fp32.
std::span<const ParadeeVariant> allCases();

// "int8" or "fp32", which is also the repository sub-folder; fromRawValue takes exactly these
// strings and nothing else.
std::string_view rawValue(ParadeeVariant variant);
std::optional<ParadeeVariant> fromRawValue(std::string_view text);
std::string_view subdirectory(ParadeeVariant variant);
Repo repo(ParadeeVariant variant);

}  // namespace ParadeeVariants

}  // namespace corvane
