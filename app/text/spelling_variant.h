#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "app/raw_value.h"

namespace sayl {

// The spelling the user wants transcripts in; stored and synced by raw value.
enum class SpellingVariant { automatic, british, american };

inline constexpr std::array<SpellingVariant, 3> allSpellingVariants{
    SpellingVariant::automatic, SpellingVariant::british, SpellingVariant::american};

constexpr std::string_view rawValue(SpellingVariant variant) {
  switch (variant) {
    case SpellingVariant::automatic:
      return "automatic";
    case SpellingVariant::british:
      return "british";
    case SpellingVariant::american:
      return "american";
  }
  return {};
}

constexpr std::optional<SpellingVariant> spellingVariantFromRawValue(std::string_view raw) {
  return caseWithRawValue(allSpellingVariants, raw);
}

}  // namespace sayl
