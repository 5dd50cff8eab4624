#pragma once

#include <memory>

#include "app/ui/settings/general/general_settings_services.h"

namespace platform::desktop {
class XdgAutostartLoginItem;
}

namespace sayl {

// The page's own parts in the running application: the user's autostart entry, a connection to
// the sound server and a sound player of its own (previews never wait on a dictation's sounds).
class StandardGeneralSettingsServices {
 public:
  StandardGeneralSettingsServices();
  ~StandardGeneralSettingsServices();

  // The services with the page's own parts filled in.
  GeneralSettingsServices complete(GeneralSettingsServices services);

 private:
  struct PreviewSounds;
  // The previews' own connection to the sound server; none when there is no server, so the page
  // still opens, listing no devices and playing nothing.
  static std::shared_ptr<PreviewSounds> connectPreviewSounds();

  std::unique_ptr<platform::desktop::XdgAutostartLoginItem> loginItem_;
  // Shared with running previews, which may end after the page has gone.
  std::shared_ptr<PreviewSounds> sounds_;
};

}  // namespace sayl
