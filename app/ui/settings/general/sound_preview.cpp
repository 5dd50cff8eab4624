#include "app/ui/settings/general/sound_preview.h"

#include "platform/async/sleep.h"
#include "platform/error/error.h"

namespace sayl {

QCoro::Task<void> playSoundPreview(PlayPreviewSound play, platform::clock::Clock& continuousClock,
                                   SoundTheme theme, std::optional<std::string> outputDeviceUID,
                                   double volume) {
  co_await play(DictationSound::start, theme, outputDeviceUID, volume);
  try {
    co_await platform::async::sleepFor(continuousClock,
                                       platform::clock::seconds(kSoundPreviewGapSeconds));
  } catch (const platform::CancellationError&) {
    // A stopped wait still ends the preview with its stop sound.
  }
  co_await play(DictationSound::stop, theme, outputDeviceUID, volume);
}

}  // namespace sayl
