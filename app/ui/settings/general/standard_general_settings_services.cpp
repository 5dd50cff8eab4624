#include "app/ui/settings/general/standard_general_settings_services.h"

#include <string>

#include "app/recording/sound_player.h"
#include "app/ui/settings/general/general_settings_log.h"
#include "platform/audio/audio_error.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/pulse/pulse_audio_system.h"
#include "platform/clock/clock.h"
#include "platform/desktop/xdg/xdg_autostart_login_item.h"
#include "platform/log/logger.h"

namespace sayl {

// The player goes before the sound server it plays on.
struct StandardGeneralSettingsServices::PreviewSounds {
  std::unique_ptr<platform::audio::AudioSystem> audio = platform::audio::makePulseAudioSystem();
  SoundPlayer player{*audio, SoundPlayer::applicationSoundsFolder()};
};

std::shared_ptr<StandardGeneralSettingsServices::PreviewSounds>
StandardGeneralSettingsServices::connectPreviewSounds() {
  try {
    return std::make_shared<PreviewSounds>();
  } catch (const platform::audio::AudioError& error) {
    generalSettingsLog().error("No sound server for the settings: %{public}s",
                               std::string(error.what()));
    return nullptr;
  }
}

StandardGeneralSettingsServices::StandardGeneralSettingsServices()
    : loginItem_(std::make_unique<platform::desktop::XdgAutostartLoginItem>(
          platform::desktop::XdgAutostartLoginItem::forThisApplication())),
      sounds_(connectPreviewSounds()) {}

StandardGeneralSettingsServices::~StandardGeneralSettingsServices() = default;

GeneralSettingsServices StandardGeneralSettingsServices::complete(
    GeneralSettingsServices services) {
  services.loginItem = loginItem_.get();
  services.continuousClock = &platform::clock::continuousClock();
  if (!sounds_) return services;
  services.audio = sounds_->audio.get();
  services.playPreviewSound = [sounds = sounds_](DictationSound sound, SoundTheme theme,
                                                 std::optional<std::string> outputDeviceUID,
                                                 double volume) -> QCoro::Task<void> {
    return sounds->player.play(sound, theme, std::move(outputDeviceUID), volume);
  };
  return services;
}

}  // namespace sayl
