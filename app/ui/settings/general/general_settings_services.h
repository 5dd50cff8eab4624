#pragma once

#include "app/ui/settings/general/sound_preview.h"

namespace platform::audio {
class AudioSystem;
}
namespace platform::clock {
class Clock;
}
namespace platform::desktop {
class LoginItem;
}

namespace sayl {

class AppearanceManager;
class HistoryContext;
class HistoryManager;
class SettingsManager;
class UpdaterManager;

// What the General page works with. All outlive the page.
struct GeneralSettingsServices {
  SettingsManager* settings = nullptr;
  AppearanceManager* appearance = nullptr;
  UpdaterManager* updater = nullptr;
  HistoryManager* history = nullptr;
  HistoryContext* historyContext = nullptr;
  platform::desktop::LoginItem* loginItem = nullptr;
  // The device lists are read from it afresh on every refresh.
  platform::audio::AudioSystem* audio = nullptr;
  // The page's own player, apart from the one dictations use.
  PlayPreviewSound playPreviewSound;
  // Counts the gap between a preview's two sounds.
  platform::clock::Clock* continuousClock = nullptr;
};

}  // namespace sayl
