#include "app/text/synced_setting.h"

namespace sayl {

std::string_view storeKey(SyncedSetting setting) {
  switch (setting) {
    case SyncedSetting::wordRemappings:
      return "sayl.sync.wordRemappings.v1";
    case SyncedSetting::customRules:
      return "sayl.sync.customRules.v1";
    case SyncedSetting::disabledDefaultRuleIDs:
      return "sayl.sync.disabledDefaultRuleIDs.v1";
    case SyncedSetting::snippets:
      return "sayl.sync.snippets.v1";
    case SyncedSetting::spellingVariant:
      return "sayl.sync.spellingVariant.v1";
  }
  return {};
}

std::string lastAppliedKey(SyncedSetting setting) {
  return "sync.lastApplied." + std::string(storeKey(setting));
}

}  // namespace sayl
