// A user types into a settings field, or drags a slider, through the application's own wiring:
// the value stored at the end is the last one, also when the application quits at once, the
// settings file and the synced document are written a bounded number of times, and the hot-key
// listener goes on undisturbed by every keystroke it sees pass.
#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/history/cloud_settings_sync.h"
#include "app/history/synced_payload.h"
#include "app/settings/settings_manager.h"
#include "app/shell/app_dependencies.h"
#include "app/shell/testing/app_dependencies_platform.h"
#include "app/text/hotkey_monitor.h"
#include "app/text/synced_setting.h"
#include "app/text/text_cleanup_manager.h"
#include "app/ui/settings/general/general_settings_view_model.h"
#include "app/ui/settings/text/text_cleanup_settings_view_model.h"
#include "platform/async/testing/virtual_time.h"
#include "platform/input/input_event.h"
#include "platform/store/key_value_store.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/file_replacements.h"

namespace sayl {
namespace {

using namespace std::chrono_literals;
using platform::async::testing::advanceAndSettle;
using platform::input::InputEvent;
using platform::input::InputEventType;
using platform::input::Verdict;
using platform::store::KeyValueStore;
using platform::store::UserDefaults;
using platform::store::WriteBehind;

enum class Field { remappingMatch, soundVolume };

struct Typing {
  const char* name;
  Field field;
  int keystrokes;
  platform::clock::Duration apart;
};

void PrintTo(const Typing& typing, std::ostream* out) { *out << typing.name; }

const std::string kDefaultsFile = "typed-defaults.json";
const std::string kSyncFolder = "typed-sync";

class SettingsFieldTypingTest : public ::testing::TestWithParam<Typing> {
 protected:
  SettingsFieldTypingTest() {
    AppPlatform platform = doubles.make(true);
    platform.defaults = &defaults;
    platform.keyValueStore = &shared;
    deps = std::make_unique<AppDependencies>(std::move(platform));
    deps->cloudSync().start();
    deps->hotkeyMonitor().startMonitoring();
    platform::async::testing::settle();
  }
  ~SettingsFieldTypingTest() override {
    deps.reset();
    platform::async::testing::settle();
  }

  // The key goes down and up on the desktop, where the hot-key listener sees it pass.
  void pressKey() {
    for (const InputEventType type : {InputEventType::keyDown, InputEventType::keyUp}) {
      InputEvent event;
      event.type = type;
      event.keyCode = KEY_A;
      if (doubles.keySource->deliver(event) != Verdict::pass) ++swallowedKeys;
    }
  }

  int writesOf(platform::testing::FileReplacements& folder, const std::string& name) {
    return folder.count(name);
  }
  // Reads the kernel's notices of the writes so far, which it would fold into later ones.
  void tallyWrites() {
    settingsFolder.count(kDefaultsFile);
    syncFolder.count(remappingsDocument);
  }

  testing::AppTestPlatform doubles;
  UserDefaults defaults{doubles.root / kDefaultsFile,
                        WriteBehind{doubles.clock, platform::store::standardWriteDelay}};
  KeyValueStore shared{doubles.root / kSyncFolder,
                       WriteBehind{doubles.clock, platform::store::standardWriteDelay}};
  platform::testing::FileReplacements settingsFolder{doubles.root.path()};
  platform::testing::FileReplacements syncFolder{doubles.root / kSyncFolder};
  std::unique_ptr<AppDependencies> deps;
  const std::string remappingsDocument =
      *KeyValueStore::fileNameForKey(std::string(storeKey(SyncedSetting::wordRemappings)));
  int swallowedKeys = 0;
};

TEST_P(SettingsFieldTypingTest, TheLastValueIsStoredWithFewWritesAndTheListenerRunsOn) {
  const Typing typing = GetParam();
  TextCleanupSettingsViewModel textPage;
  textPage.setServices(&deps->textCleanupManager(), &deps->cloudSync());
  GeneralSettingsViewModel generalPage;
  GeneralSettingsServices generalServices;
  generalServices.settings = &deps->settings();
  generalPage.setServices(std::move(generalServices));
  textPage.addRemapping();
  const QString id = textPage.remappingIds().front();
  advanceAndSettle(doubles.clock, 1s);
  const int settingsWritesBefore = writesOf(settingsFolder, kDefaultsFile);
  const int documentWritesBefore = writesOf(syncFolder, remappingsDocument);

  QString typed;
  double volume = 0;
  for (int keystroke = 1; keystroke <= typing.keystrokes; ++keystroke) {
    pressKey();
    if (typing.field == Field::remappingMatch) {
      typed += QChar(u'a' + keystroke % 26);
      textPage.updateRemapping(id, true, typed, QStringLiteral("Sayl"));
    } else {
      volume = static_cast<double>(keystroke) / typing.keystrokes;
      generalPage.setSoundEffectsVolume(volume);
    }
    advanceAndSettle(doubles.clock, typing.apart);
    tallyWrites();
  }
  EXPECT_EQ(doubles.keySource->startCount(), 1);
  EXPECT_EQ(doubles.keySource->stopCount(), 0);
  EXPECT_EQ(swallowedKeys, 0);
  // The application quits before the writes that were held back were due.
  deps.reset();

  const auto span = typing.apart * typing.keystrokes;
  EXPECT_LE(writesOf(settingsFolder, kDefaultsFile) - settingsWritesBefore,
            span / platform::store::standardWriteDelay + 2);
  UserDefaults reread(doubles.root / kDefaultsFile);
  if (typing.field == Field::remappingMatch) {
    const std::vector<WordRemapping> stored = TextCleanupManager(reread).remappings();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].match, typed.toStdString());
    EXPECT_LE(writesOf(syncFolder, remappingsDocument) - documentWritesBefore,
              span / platform::store::standardWriteDelay + 2);
    const auto document = KeyValueStore(doubles.root / kSyncFolder)
                              .data(std::string(storeKey(SyncedSetting::wordRemappings)));
    ASSERT_TRUE(document.has_value());
    const auto payload = decodeSyncedItemsPayload<WordRemapping>(*document);
    ASSERT_TRUE(payload.has_value());
    ASSERT_EQ(payload->items.size(), 1u);
    EXPECT_EQ(payload->items[0].match, typed.toStdString());
  } else {
    EXPECT_EQ(SettingsManager(reread).soundEffectsVolume(), volume);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, SettingsFieldTypingTest,
    ::testing::Values(Typing{"RemappingAtTypingSpeed", Field::remappingMatch, 40, 150ms},
                      Typing{"RemappingTypedQuickly", Field::remappingMatch, 460, 5ms},
                      Typing{"VolumeSliderDragged", Field::soundVolume, 120, 16ms}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sayl
