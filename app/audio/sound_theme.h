#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace sayl {

// The set of sounds played for dictation events; stored by raw value.
enum class SoundTheme { felt, wood, pop, shutter, chime };

inline constexpr std::array<SoundTheme, 5> allSoundThemes{
    SoundTheme::felt, SoundTheme::wood, SoundTheme::pop, SoundTheme::shutter, SoundTheme::chime};

std::string_view rawValue(SoundTheme theme);
std::optional<SoundTheme> soundThemeFromRawValue(std::string_view raw);

}  // namespace sayl
