#include "app/ui/settings/text/explicit_save.h"

#include "app/history/cloud_settings_sync.h"
#include "app/text/text_cleanup_manager.h"

namespace sayl {

void writeTextSettingsNow(TextCleanupManager* manager, CloudSettingsSync* cloudSync) {
  if (manager) manager->writeNow();
  if (cloudSync) cloudSync->writeNow();
}

}  // namespace sayl
