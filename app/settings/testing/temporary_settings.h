#pragma once

#include "app/settings/settings_manager.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/temporary_folder.h"

namespace sayl::testing {

// The application's settings over a defaults file of their own, removed with the test, so a
// test's changes never reach the user's settings or another test's.
class TemporarySettings {
 public:
  SettingsManager& manager() { return manager_; }
  platform::store::UserDefaults& defaults() { return defaults_; }

 private:
  platform::testing::TemporaryFolder folder_;
  platform::store::UserDefaults defaults_{(folder_.path() / "defaults.json").string()};
  SettingsManager manager_{defaults_};
};

}  // namespace sayl::testing
