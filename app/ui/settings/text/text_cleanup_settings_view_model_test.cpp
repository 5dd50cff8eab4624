#include "app/ui/settings/text/text_cleanup_settings_view_model.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>

#include <filesystem>
#include <memory>
#include <vector>

#include "app/common/transcription_language_hint.h"
#include "app/history/cloud_settings_sync.h"
#include "app/text/text_cleanup_manager.h"
#include "app/ui/settings/text/remapping_row.h"
#include "platform/store/key_value_store.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/temporary_folder.h"

namespace sayl {
namespace text_cleanup_settings_view_model_test {

// The page over a real manager and sync on a private settings file and shared folder, counting
// what the manager reports for sync.
class TextCleanupPage : public ::testing::Test {
 protected:
  TextCleanupPage()
      : defaults_(folder_ / "defaults.json"),
        manager_(defaults_, hint_),
        store_(folder_ / "shared"),
        sync_(manager_, store_, defaults_) {
    sync_.start();
    manager_.setOnSettingPersisted([this](SyncedSetting setting) { reported_.push_back(setting); });
    page_.setServices(&manager_, &sync_);
  }

  QVariantMap row(const QVariantList& rows, int index) { return rows.at(index).toMap(); }
  // The built-in rules that are off, as a manager made afresh reads them from the store.
  std::vector<std::string> storedDisabledDefaults() {
    TextCleanupManager reread(defaults_, hint_);
    return TextCleanupManager::disabledDefaultRuleIDs(reread.rules());
  }

  platform::testing::TemporaryFolder folder_;
  platform::store::UserDefaults defaults_;
  TranscriptionLanguageHint hint_{[] { return std::string("en"); }};
  TextCleanupManager manager_;
  platform::store::KeyValueStore store_;
  CloudSettingsSync sync_;
  std::vector<SyncedSetting> reported_;
  TextCleanupSettingsViewModel page_;
};

TEST_F(TextCleanupPage, CustomPatternsAppearWithTheFirstAndGoWithTheLast) {
  EXPECT_TRUE(page_.customPatterns().isEmpty());
  EXPECT_FALSE(page_.defaultPatterns().isEmpty());
  manager_.addCustomRule(R"(\bokay+\b)");
  ASSERT_EQ(page_.customPatterns().size(), 1);
  const QVariantMap custom = row(page_.customPatterns(), 0);
  EXPECT_EQ(custom["text"], "okay");

  page_.togglePattern(custom["id"].toString());
  EXPECT_FALSE(row(page_.customPatterns(), 0)["isEnabled"].toBool());
  EXPECT_EQ(row(page_.customPatterns(), 0)["caption"], "") << "a custom pattern has no caption";
  EXPECT_EQ(reported_.back(), SyncedSetting::customRules);

  page_.deletePattern(custom["id"].toString());
  EXPECT_TRUE(page_.customPatterns().isEmpty());
  EXPECT_EQ(reported_.back(), SyncedSetting::customRules);
}

TEST_F(TextCleanupPage, ADefaultPatternSwitchedOffSaysSoAndTheMasterSwitchLeavesItAlone) {
  int on = 0;
  while (!row(page_.defaultPatterns(), on)["isEnabled"].toBool()) ++on;
  EXPECT_EQ(row(page_.defaultPatterns(), on)["caption"], "");
  const std::size_t offBefore = storedDisabledDefaults().size();
  const QString id = row(page_.defaultPatterns(), on)["id"].toString();
  page_.togglePattern(id);
  EXPECT_EQ(row(page_.defaultPatterns(), on)["caption"], "Disabled");
  EXPECT_EQ(reported_.back(), SyncedSetting::disabledDefaultRuleIDs);
  const auto disabled = storedDisabledDefaults();
  EXPECT_EQ(disabled.size(), offBefore + 1);

  const QVariantList before = page_.defaultPatterns();
  page_.setIsEnabled(false);
  EXPECT_FALSE(defaults_.boolForKey(TextCleanupManager::enabledKey));
  EXPECT_EQ(page_.defaultPatterns(), before);
  EXPECT_EQ(storedDisabledDefaults(), disabled);

  page_.deletePattern(id);
  EXPECT_EQ(page_.defaultPatterns().size(), before.size()) << "built-in rules cannot be deleted";
}

TEST_F(TextCleanupPage, AddRemappingTwiceAddsTwoEmptyEnabledRowsEachSavedAtOnce) {
  page_.addRemapping();
  page_.addRemapping();
  const QVariantList rows = page_.remappings();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_NE(row(rows, 0)["id"], row(rows, 1)["id"]);
  for (const QVariant& r : rows) {
    EXPECT_TRUE(r.toMap()["isEnabled"].toBool());
    EXPECT_EQ(r.toMap()["match"], "");
    EXPECT_EQ(r.toMap()["replacement"], "");
  }
  EXPECT_EQ(std::count(reported_.begin(), reported_.end(), SyncedSetting::wordRemappings), 2);
  EXPECT_TRUE(defaults_.contains(TextCleanupManager::remappingsKey));
}

TEST_F(TextCleanupPage, EveryKeystrokeInARemappingSavesAndAStaleRowSavesNothing) {
  page_.addRemapping();
  const QString id = row(page_.remappings(), 0)["id"].toString();
  reported_.clear();
  const QString typed = "Sayla";
  for (int length = 1; length <= typed.size(); ++length) {
    page_.updateRemapping(id, true, typed.left(length), "");
  }
  EXPECT_EQ(reported_.size(), 5u);
  EXPECT_EQ(row(page_.remappings(), 0)["match"], "Sayla");
  page_.updateRemapping(id, false, "Sayla", "Sayl");
  EXPECT_FALSE(row(page_.remappings(), 0)["isEnabled"].toBool());

  page_.deleteRemapping(id);
  EXPECT_TRUE(page_.remappings().isEmpty());
  reported_.clear();
  page_.updateRemapping(id, true, "gone", "");
  EXPECT_TRUE(reported_.empty());
  EXPECT_TRUE(page_.remappings().isEmpty());
}

// A row hears of its own remapping's changes alone, so a keystroke redraws one row however many
// there are.
TEST_F(TextCleanupPage, AKeystrokeInOneRowTellsThatRowAlone) {
  for (int i = 0; i < 3; ++i) page_.addRemapping();
  const QStringList ids = page_.remappingIds();
  std::vector<RemappingRow*> rows;
  std::vector<std::unique_ptr<QSignalSpy>> told;
  for (const QString& id : ids) {
    rows.push_back(qobject_cast<RemappingRow*>(page_.remappingRow(id)));
    ASSERT_NE(rows.back(), nullptr);
    told.push_back(std::make_unique<QSignalSpy>(rows.back(), &RemappingRow::remappingChanged));
  }
  EXPECT_EQ(page_.remappingRow(ids[1]), rows[1]);

  page_.updateRemapping(ids[1], true, "Sa", "Sayl");
  EXPECT_EQ(rows[1]->remapping()["match"], "Sa");
  EXPECT_EQ(rows[1]->remapping()["replacement"], "Sayl");
  EXPECT_EQ(rows[1]->remapping()["id"], ids[1]);
  EXPECT_EQ(told[0]->count(), 0);
  EXPECT_EQ(told[1]->count(), 1);
  EXPECT_EQ(told[2]->count(), 0);

  page_.deleteRemapping(ids[2]);
  EXPECT_TRUE(rows[2]->remapping().isEmpty());
  EXPECT_EQ(told[0]->count(), 0);
  EXPECT_EQ(told[1]->count(), 1);
  EXPECT_EQ(told[2]->count(), 1);
  EXPECT_TRUE(qobject_cast<RemappingRow*>(page_.remappingRow("not a row"))->remapping().isEmpty());
}

TEST_F(TextCleanupPage, TheSnippetEditorAddsOnSaveOnlyAndEditsInPlace) {
  page_.beginNewSnippet();
  EXPECT_TRUE(page_.isEditingSnippet());
  page_.closeSnippetEditor();
  EXPECT_TRUE(page_.snippets().isEmpty()) << "cancel adds nothing";

  page_.beginNewSnippet();
  page_.saveEditedSnippet(" \n ", "ignored");
  EXPECT_TRUE(page_.isEditingSnippet()) << "a blank trigger cannot be saved";
  page_.saveEditedSnippet("  my address ", "12 High Street\nLondon");
  EXPECT_FALSE(page_.isEditingSnippet());
  page_.beginNewSnippet();
  page_.saveEditedSnippet("sign off", "");
  ASSERT_EQ(page_.snippets().size(), 2);
  EXPECT_EQ(row(page_.snippets(), 0)["trigger"], "  my address ") << "stored untrimmed";
  EXPECT_EQ(row(page_.snippets(), 0)["preview"], "12 High Street London");
  EXPECT_EQ(row(page_.snippets(), 1)["expansion"], "") << "an empty expansion can be saved";

  const QString firstId = row(page_.snippets(), 0)["id"].toString();
  page_.beginEditingSnippet(firstId);
  EXPECT_EQ(page_.editingSnippet()["trigger"], "  my address ");
  page_.saveEditedSnippet("home address", "12 High Street");
  ASSERT_EQ(page_.snippets().size(), 2);
  EXPECT_EQ(row(page_.snippets(), 0)["id"], firstId);
  EXPECT_EQ(row(page_.snippets(), 0)["trigger"], "home address");

  page_.toggleSnippet(firstId);
  EXPECT_FALSE(row(page_.snippets(), 0)["isEnabled"].toBool());
  page_.deleteSnippet(firstId);
  ASSERT_EQ(page_.snippets().size(), 1);
  EXPECT_EQ(reported_.back(), SyncedSetting::snippets);
}

TEST_F(TextCleanupPage, TheSpellingCaptionFollowsThePicker) {
  page_.chooseSpelling(2);
  EXPECT_EQ(defaults_.stringForKey(TextCleanupManager::spellingVariantKey), "american");
  EXPECT_EQ(reported_.back(), SyncedSetting::spellingVariant);
  EXPECT_EQ(page_.spellingCaption(),
            "Spelling example: \u201cI realized my favorite color was gray.\u201d");
  page_.chooseSpelling(0);
  EXPECT_EQ(page_.spellingCaption(), "Spelling is left exactly as the model transcribes it.");
}

TEST_F(TextCleanupPage, TheSyncSwitchIsStoredEitherWay) {
  page_.setSyncEnabled(false);
  EXPECT_FALSE(defaults_.boolForKey(CloudSettingsSync::enabledKey));
  page_.setSyncEnabled(true);
  EXPECT_TRUE(page_.syncEnabled());
  EXPECT_TRUE(defaults_.boolForKey(CloudSettingsSync::enabledKey));
}

TEST_F(TextCleanupPage, AChosenSyncFolderIsKeptAndMergedWithWhatItHolds) {
  manager_.upsertSnippet(Snippet{platform::Uuid::random(), true, "sig", "Best regards"});
  const std::filesystem::path chosen = folder_ / "Sync" / "sayl";
  {
    // Another computer already shares its snippets there.
    platform::store::UserDefaults otherDefaults(folder_ / "other.json");
    TextCleanupManager other(otherDefaults, hint_);
    platform::store::KeyValueStore otherStore(chosen);
    CloudSettingsSync otherSync(other, otherStore, otherDefaults);
    otherSync.start();
    other.upsertSnippet(Snippet{platform::Uuid::random(), true, "addr", "1 Main Street"});
  }

  page_.setSyncFolder(QString::fromStdString(chosen.string()));
  EXPECT_EQ(store_.folder(), chosen);
  EXPECT_EQ(page_.syncFolder(), QString::fromStdString(chosen.string()));
  EXPECT_EQ(defaults_.stringForKey(platform::store::KeyValueStore::folderKey), chosen.string());
  std::vector<std::string> triggers;
  for (const Snippet& snippet : manager_.snippets()) triggers.push_back(snippet.trigger);
  EXPECT_EQ(triggers, (std::vector<std::string>{"addr", "sig"}));
  EXPECT_TRUE(
      platform::store::KeyValueStore(chosen).data(std::string(storeKey(SyncedSetting::snippets))));

  // A relative path names no folder.
  page_.setSyncFolder(QStringLiteral("Sync"));
  EXPECT_EQ(store_.folder(), chosen);
}

TEST_F(TextCleanupPage, TheSyncFolderUnderTheHomeFolderIsWrittenFromTilde) {
  const QByteArray home = qgetenv("HOME");
  qputenv("HOME", QByteArray::fromStdString(folder_.path().string()));
  page_.setSyncFolder(QString::fromStdString((folder_ / "Sync").string()));
  EXPECT_EQ(page_.syncFolder(), QStringLiteral("~/Sync"));
  page_.setSyncFolder(QString::fromStdString(folder_.path().string()));
  EXPECT_EQ(page_.syncFolder(), QStringLiteral("~"));
  qputenv("HOME", home);
}

}  // namespace text_cleanup_settings_view_model_test
}  // namespace sayl
