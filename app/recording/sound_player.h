#pragma once

#include <QCoro/QCoroTask>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/audio/sound_theme.h"
#include "app/recording/dictation_sound.h"
#include "platform/async/lifetime.h"

namespace platform::async {
class SerialExecutor;
}
namespace platform::audio {
class AudioSystem;
class PcmBuffer;
}  // namespace platform::audio

namespace sayl {

// Plays the short feedback sounds of a dictation in the user's theme, on the output device the
// user picked (the default output when none is picked or it is gone), at the user's volume.
// Every sound is decoded once and kept in memory, so a sound starts at once. The caller reads
// the settings and passes theme, device and volume on every call.
//
// An actor: its operations run one at a time on its own thread and resume the caller on its
// thread. No operation fails: a sound that cannot be loaded or played is logged and silent; an
// operation still waiting when the player ends throws platform::CancellationError.
class SoundPlayer {
 public:
  // Gain of the start sound, which plays right as the user begins to speak.
  static constexpr double startGain = 0.6;
  // How long the output is kept running after the last sound or warm-up.
  static constexpr double idleStopSeconds = 20;

  // `soundsFolder` holds "<theme>/<theme>-<sound>.wav" for every theme and sound.
  SoundPlayer(platform::audio::AudioSystem& audio, std::filesystem::path soundsFolder);
  ~SoundPlayer();
  SoundPlayer(const SoundPlayer&) = delete;
  SoundPlayer& operator=(const SoundPlayer&) = delete;

  // The application is ending: every operation still waiting ends now, while everything it
  // reaches still exists, and every later one ends at once.
  void endWaits() { lifetime_.end(); }

  // Loads the theme's five sounds.
  QCoro::Task<void> preloadTheme(SoundTheme theme);
  // Loads the theme's start sound and wakes the output it will play on, so that it is not late.
  QCoro::Task<void> warmUp(SoundTheme theme, std::optional<std::string> outputDeviceUID);
  // Plays one sound at `volume` (clamped to 0...1, times the start gain for the start sound); the
  // same sound played again restarts instead of overlapping. The output then stays running for
  // the idle time.
  QCoro::Task<void> play(DictationSound sound, SoundTheme theme,
                         std::optional<std::string> outputDeviceUID, double volume);
  // How long the sound is audible, in seconds, loading it when needed; 0 when it cannot be
  // loaded.
  QCoro::Task<double> audibleDuration(DictationSound sound, SoundTheme theme);

  // Seconds up to the last sample of the first channel that reaches 1% of the peak; 0 for
  // silence.
  static double measureAudibleDuration(const platform::audio::PcmBuffer& buffer);

  // The sounds that ship with the application: those its install holds, or for the program of a
  // build folder those of the source tree it was built from.
  static std::filesystem::path applicationSoundsFolder();

 private:
  class State;
  std::unique_ptr<State> state_;
  // After the state, so that it is destroyed first: its queued jobs still find the state.
  std::unique_ptr<platform::async::SerialExecutor> executor_;
  platform::async::Lifetime lifetime_;
};

}  // namespace sayl
