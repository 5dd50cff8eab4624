#include "engine/tts/paradee/paradee_variant.h"

#include <array>

namespace corvane::ParadeeVariants {

namespace {

constexpr std::array<ParadeeVariant, 2> kParadeeVariants{ParadeeVariant::int8,
                                                         ParadeeVariant::fp32};

}  // namespace

std::span<const ParadeeVariant> allCases() { return kParadeeVariants; }

std::string_view rawValue(ParadeeVariant variant) {
  return variant == ParadeeVariant::int8 ? "int8" : "fp32";
}

std::optional<ParadeeVariant> fromRawValue(std::string_view text) {
  for (const ParadeeVariant variant : kParadeeVariants) {
    if (rawValue(variant) == text) return variant;
  }
  return std::nullopt;
}

std::string_view subdirectory(ParadeeVariant variant) { return rawValue(variant); }

Repo repo(ParadeeVariant variant) {
  return variant == ParadeeVariant::int8 ? Repo::paradeeInt8 : Repo::paradeeFp32;
}

}  // namespace corvane::ParadeeVariants
