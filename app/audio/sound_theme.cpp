#include "app/audio/sound_theme.h"

#include "app/raw_value.h"

namespace sayl {

std::string_view rawValue(SoundTheme theme) {
  switch (theme) {
    case SoundTheme::felt:
      return "felt";
    case SoundTheme::wood:
      return "wood";
    case SoundTheme::pop:
      return "pop";
    case SoundTheme::shutter:
      return "shutter";
    case SoundTheme::chime:
      return "chime";
  }
  return {};
}

std::optional<SoundTheme> soundThemeFromRawValue(std::string_view raw) {
  return caseWithRawValue(allSoundThemes, raw);
}

}  // namespace sayl
