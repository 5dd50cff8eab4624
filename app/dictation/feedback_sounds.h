#pragma once

#include <QCoro/QCoroTask>

#include <optional>
#include <string>

#include "app/audio/sound_theme.h"
#include "app/recording/dictation_sound.h"

namespace sayl {

// The sound player as the coordinator uses it: the five feedback sounds of a theme, loaded ahead
// and played on the user's output device. No operation fails; a sound that cannot play is silent.
class FeedbackSounds {
 public:
  virtual ~FeedbackSounds() = default;

  virtual QCoro::Task<void> preloadTheme(SoundTheme theme) = 0;
  virtual QCoro::Task<void> warmUp(SoundTheme theme,
                                   std::optional<std::string> outputDeviceUID) = 0;
  virtual QCoro::Task<void> play(DictationSound sound, SoundTheme theme,
                                 std::optional<std::string> outputDeviceUID, double volume) = 0;
  // Seconds; 0 when the sound's length cannot be told.
  virtual QCoro::Task<double> audibleDuration(DictationSound sound, SoundTheme theme) = 0;
};

}  // namespace sayl
