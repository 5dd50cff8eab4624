#include "app/shell/standard_indicator.h"

#include <memory>

#include "app/audio/audio_device.h"
#include "app/shell/app_dependencies.h"
#include "app/ui/indicator/indicator_overlay_window.h"
#include "app/ui/visualizer/keyboard_diagnostics.h"
#include "app/ui/visualizer/level_display_item.h"
#include "platform/audio/audio_system.h"
#include "platform/store/user_defaults.h"

namespace sayl {

void useStandardIndicator(AppPlatform& platform) {
  platform::audio::AudioSystem& audio = *platform.audio;
  platform::store::UserDefaults& defaults = *platform.defaults;
  auto levelLog = std::make_shared<KeyboardDiagnostics>(KeyboardDiagnostics::Environment{
      .levelsLog = KeyboardDiagnostics::levelsLogURL(platform.applicationSupport),
      .isRunningTests = platform.isRunningTests,
      .inputDeviceName =
          [&audio, &defaults] {
            return KeyboardDiagnostics::inputDeviceName(
                defaults.stringForKey("audioInputDeviceUID"),
                AudioDevice::devices(audio, AudioDevice::Scope::input),
                AudioDevice::defaultInputDeviceName(audio));
          },
  });
  platform.makeOverlayWindow = [levelLog](DictationCoordinator& coordinator,
                                          SettingsManager&) -> std::unique_ptr<InvisibleWindow> {
    // The log lives as long as this factory, which the application keeps to the end.
    LevelDisplayItem::setLevelLog(levelLog.get());
    return std::make_unique<IndicatorOverlayWindow>(coordinator);
  };
}

}  // namespace sayl
