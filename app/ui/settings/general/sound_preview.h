#pragma once

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <string>

#include "app/audio/sound_theme.h"
#include "app/recording/dictation_sound.h"

namespace platform::clock {
class Clock;
}

namespace sayl {

// Plays one sound of a theme on a device (none: the default output) at a volume.
using PlayPreviewSound = std::function<QCoro::Task<void>(
    DictationSound, SoundTheme, std::optional<std::string> outputDeviceUID, double volume)>;

// How far apart the preview's start and stop sounds begin.
inline constexpr double kSoundPreviewGapSeconds = 0.35;

// The theme's start sound, then its stop sound 0.35 s later on `continuousClock`, both on the
// same device at the same volume: what a dictation sounds like, on the device chosen.
QCoro::Task<void> playSoundPreview(PlayPreviewSound play, platform::clock::Clock& continuousClock,
                                   SoundTheme theme, std::optional<std::string> outputDeviceUID,
                                   double volume);

}  // namespace sayl
