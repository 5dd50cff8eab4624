#pragma once

#include <array>
#include <string>
#include <string_view>

namespace sayl {

// The text settings that sync between the user's machines, one document each.
enum class SyncedSetting {
  wordRemappings,
  customRules,
  disabledDefaultRuleIDs,
  snippets,
  spellingVariant
};

inline constexpr std::array<SyncedSetting, 5> allSyncedSettings{
    SyncedSetting::wordRemappings, SyncedSetting::customRules,
    SyncedSetting::disabledDefaultRuleIDs, SyncedSetting::snippets, SyncedSetting::spellingVariant};

// The key of the setting's document in the synced store ("sayl.sync.snippets.v1").
std::string_view storeKey(SyncedSetting setting);
// The user-defaults key of the stamp of the last document applied or written here.
std::string lastAppliedKey(SyncedSetting setting);

}  // namespace sayl
