#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "app/raw_value.h"

namespace sayl {

// The user's choice of look: the desktop's, or forced light or dark. Stored as its name.
enum class AppearancePreference { system, light, dark };

inline constexpr std::array<AppearancePreference, 3> allAppearancePreferences = {
    AppearancePreference::system, AppearancePreference::light, AppearancePreference::dark};

constexpr std::string_view rawValue(AppearancePreference preference) {
  switch (preference) {
    case AppearancePreference::light:
      return "light";
    case AppearancePreference::dark:
      return "dark";
    case AppearancePreference::system:
      break;
  }
  return "system";
}

// Only the three exact names.
constexpr std::optional<AppearancePreference> appearancePreferenceFromRawValue(
    std::string_view raw) {
  return caseWithRawValue(allAppearancePreferences, raw);
}

}  // namespace sayl
