#include "app/history/history_manager.h"

#include <QSignalSpy>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/history/history_container.h"
#include "app/transcription/transcription_model.h"
#include "platform/store/sqlite_database.h"
#include "platform/store/store_error.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/temporary_folder.h"

namespace sayl {
namespace {

using platform::store::SqliteDatabase;
using platform::store::StoreError;
using platform::store::UserDefaults;

const TranscriptionModel kParakeet{"parakeet-tdt-0.6b-v3", TranscriptionProvider::corvane};
const TranscriptionModel kWhisper{"openai_whisper-large-v3", TranscriptionProvider::larkspur};

// A real store file, a private settings file and a date that moves one second per save.
class HistoryManagerTest : public ::testing::Test {
 protected:
  HistoryManagerTest()
      : defaults_(folder_.path() / "defaults.json"),
        container_(HistoryContainer::openFile(folder_.path())),
        manager_(defaults_, [this] { return nextDate(); }) {}

  Date nextDate() {
    seconds_ += 1;
    return dateFromSecondsSince1970(seconds_);
  }

  HistoryContext& context() { return container_->mainContext(); }

  void save(const std::string& text, bool isDictation = true) {
    manager_.saveToHistory(text, kParakeet, isDictation, std::nullopt, 1.5, context());
  }

  // Texts of the stored entries, newest first, as a fresh connection reads them.
  std::vector<std::string> storedTexts() {
    SqliteDatabase database = SqliteDatabase::openFile(folder_.path() / "default.store");
    auto statement =
        database.prepare("SELECT text FROM TranscriptionEntry ORDER BY createdAt DESC");
    std::vector<std::string> texts;
    while (statement.step()) texts.push_back(statement.text(0));
    return texts;
  }

  // Makes the store refuse, as a full disk would, every entry whose text is "refused".
  void refuseTextOnDisk() {
    SqliteDatabase database = SqliteDatabase::openFile(folder_.path() / "default.store");
    database.execute(
        "CREATE TRIGGER refuse BEFORE INSERT ON TranscriptionEntry WHEN NEW.text = 'refused' "
        "BEGIN SELECT RAISE(ABORT, 'the disk refused the write'); END");
  }

  platform::testing::TemporaryFolder folder_;
  UserDefaults defaults_;
  std::unique_ptr<HistoryContainer> container_;
  double seconds_ = 1'700'000'000;
  HistoryManager manager_;
};

TEST_F(HistoryManagerTest, SavesATranscriptAsItWasHandedIn) {
  manager_.saveToHistory("  word ", kWhisper, true, std::string("de"), 2.25, context());
  manager_.saveToHistory("a note", kParakeet, false, std::nullopt, 0.5, context());

  const auto entries = context().fetchAll(HistoryContext::Order::newestFirst);
  ASSERT_EQ(entries.size(), 2u);
  const TranscriptionEntryValues& dictation = entries[1]->values();
  EXPECT_EQ(dictation.text, "  word ");
  EXPECT_EQ(dictation.modelName, "openai_whisper-large-v3");
  EXPECT_EQ(dictation.modelProvider, "larkspur");
  EXPECT_EQ(dictation.sourceMode, "dictation");
  EXPECT_EQ(dictation.language, std::optional<std::string>("de"));
  EXPECT_EQ(dictation.duration, 2.25);
  EXPECT_EQ(dictation.createdAt, dateFromSecondsSince1970(1'700'000'001));
  EXPECT_EQ(dictation.partsData, std::nullopt);
  EXPECT_EQ(dictation.customTitle, std::nullopt);
  EXPECT_FALSE(dictation.isStarred);
  const TranscriptionEntryValues& note = entries[0]->values();
  EXPECT_EQ(note.sourceMode, "note");
  EXPECT_EQ(note.modelProvider, "corvane");
  EXPECT_EQ(note.language, std::nullopt);
  EXPECT_NE(note.id, dictation.id);
  EXPECT_EQ(storedTexts(), (std::vector<std::string>{"a note", "  word "}));
}

TEST_F(HistoryManagerTest, ABlankTranscriptIsNotSavedAndLeavesTheLastErrorAlone) {
  refuseTextOnDisk();
  EXPECT_THROW(save("refused"), StoreError);
  const std::optional<std::string> error = manager_.lastSaveError();
  for (const std::string blank : {"", "   ", " \n\t\r\n "}) {
    EXPECT_NO_THROW(save(blank));
  }
  EXPECT_TRUE(storedTexts().empty());
  EXPECT_EQ(manager_.lastSaveError(), error);
}

TEST_F(HistoryManagerTest, AFailedSaveIsReportedAndLeavesNothingBehindForLaterSaves) {
  refuseTextOnDisk();
  QSignalSpy errorChanges(&manager_, &HistoryManager::lastSaveErrorChanged);
  try {
    save("refused");
    FAIL() << "the refused save did not throw";
  } catch (const StoreError& error) {
    EXPECT_EQ(manager_.lastSaveError(), std::optional<std::string>(error.what()));
    EXPECT_NE(std::string(error.what()).find("the disk refused the write"), std::string::npos);
  }
  EXPECT_FALSE(context().hasChanges());
  EXPECT_EQ(errorChanges.count(), 1);

  save("accepted");
  EXPECT_EQ(manager_.lastSaveError(), std::nullopt);
  EXPECT_EQ(errorChanges.count(), 2);
  EXPECT_EQ(storedTexts(), std::vector<std::string>{"accepted"});
  save("accepted again");
  EXPECT_EQ(errorChanges.count(), 2);
}

struct RetentionCase {
  const char* name;
  HistoryRetentionLimit limit;
  int saved;
  std::size_t kept;
};

void PrintTo(const RetentionCase& retentionCase, std::ostream* out) { *out << retentionCase.name; }

class RetentionTest : public HistoryManagerTest,
                      public ::testing::WithParamInterface<RetentionCase> {};

TEST_P(RetentionTest, EachSaveKeepsTheNewestEntriesStarredOnesIncluded) {
  const RetentionCase& retention = GetParam();
  manager_.setRetentionLimit(retention.limit);
  save("oldest");
  context().fetchAll().front()->setIsStarred(true);
  context().save();
  for (int index = 1; index < retention.saved; ++index) save("entry " + std::to_string(index));

  const std::vector<std::string> texts = storedTexts();
  ASSERT_EQ(texts.size(), retention.kept);
  EXPECT_EQ(texts.front(), "entry " + std::to_string(retention.saved - 1));
  const bool oldestKept = retention.kept == static_cast<std::size_t>(retention.saved);
  EXPECT_EQ(std::ranges::find(texts, "oldest") != texts.end(), oldestKept);
  EXPECT_EQ(context().fetchAll().size(), retention.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, RetentionTest,
    ::testing::Values(RetentionCase{"TwentyFiveFull", HistoryRetentionLimit::twentyFive, 25, 25},
                      RetentionCase{"TwentyFiveOneOver", HistoryRetentionLimit::twentyFive, 26, 25},
                      RetentionCase{"FiftyOneOver", HistoryRetentionLimit::fifty, 51, 50},
                      RetentionCase{"HundredOneOver", HistoryRetentionLimit::hundred, 101, 100},
                      RetentionCase{"TwoFiftyOneOver", HistoryRetentionLimit::twoFifty, 251, 250},
                      RetentionCase{"Unlimited", HistoryRetentionLimit::unlimited, 260, 260}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HistoryManagerTest, LoweringTheLimitDeletesOnlyWhenRetentionIsEnforced) {
  for (int index = 0; index < 60; ++index) save("entry " + std::to_string(index));
  manager_.setRetentionLimit(HistoryRetentionLimit::fifty);
  EXPECT_EQ(storedTexts().size(), 60u);

  manager_.enforceRetention(context());
  const std::vector<std::string> texts = storedTexts();
  ASSERT_EQ(texts.size(), 50u);
  EXPECT_EQ(texts.back(), "entry 10");

  manager_.setRetentionLimit(HistoryRetentionLimit::hundred);
  manager_.enforceRetention(context());
  EXPECT_EQ(storedTexts().size(), 50u);
}

TEST_F(HistoryManagerTest, EntriesOfTheSameMomentKeepTheStoresOrder) {
  manager_.setRetentionLimit(HistoryRetentionLimit::twentyFive);
  HistoryManager sameMoment(defaults_, [] { return dateFromSecondsSince1970(1'800'000'000); });
  for (int index = 0; index < 26; ++index) {
    sameMoment.saveToHistory("entry " + std::to_string(index), kParakeet, true, std::nullopt, 1,
                             context());
  }
  manager_.enforceRetention(context());
  const std::vector<std::string> texts = storedTexts();
  EXPECT_EQ(texts.size(), 25u);
  EXPECT_EQ(std::ranges::find(texts, "entry 25"), texts.end());
}

TEST_F(HistoryManagerTest, DeleteAllEntriesEmptiesTheStoreAndCopesWithAnEmptyOne) {
  manager_.deleteAllEntries(context());
  EXPECT_TRUE(storedTexts().empty());
  for (int index = 0; index < 3; ++index) save("entry " + std::to_string(index));
  manager_.deleteAllEntries(context());
  EXPECT_TRUE(storedTexts().empty());
  EXPECT_TRUE(context().fetchAll().empty());
  EXPECT_FALSE(context().hasChanges());
}

TEST_F(HistoryManagerTest, SavesWhileAnotherConnectionWritesTheSameStore) {
  constexpr int kEach = 100;
  std::thread otherWriter([this] {
    SqliteDatabase database = SqliteDatabase::openFile(folder_.path() / "default.store");
    for (int index = 0; index < kEach; ++index) {
      platform::store::SqliteTransaction transaction(database);
      database
          .prepare(
              "INSERT INTO TranscriptionEntry (id, text, createdAt, duration, modelName, "
              "modelProvider) VALUES (?1, ?2, ?3, 1, 'other', 'corvane')")
          .bind(1, platform::Uuid::random().uuidString())
          .bind(2, "other " + std::to_string(index))
          .bind(3, 1'600'000'000.0 + index)
          .run();
      transaction.commit();
    }
  });
  for (int index = 0; index < kEach; ++index) {
    ASSERT_NO_THROW(save("mine " + std::to_string(index)));
  }
  otherWriter.join();
  EXPECT_EQ(storedTexts().size(), 2u * kEach);
  EXPECT_EQ(context().fetchAll().size(), 2u * kEach);
  EXPECT_EQ(manager_.lastSaveError(), std::nullopt);
}

struct StoredLimitCase {
  const char* name;
  std::optional<std::int64_t> stored;
  HistoryRetentionLimit expected;
};

void PrintTo(const StoredLimitCase& limitCase, std::ostream* out) { *out << limitCase.name; }

class StoredLimitTest : public ::testing::TestWithParam<StoredLimitCase> {};

TEST_P(StoredLimitTest, ReadsTheStoredLimitAndAnythingElseAsUnlimited) {
  platform::testing::TemporaryFolder folder;
  UserDefaults defaults(folder.path() / "defaults.json");
  if (GetParam().stored) defaults.set(HistoryManager::retentionLimitKey, *GetParam().stored);
  EXPECT_EQ(HistoryManager(defaults).retentionLimit(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    StoredValues, StoredLimitTest,
    ::testing::Values(StoredLimitCase{"Missing", std::nullopt, HistoryRetentionLimit::unlimited},
                      StoredLimitCase{"TwentyFive", 25, HistoryRetentionLimit::twentyFive},
                      StoredLimitCase{"Fifty", 50, HistoryRetentionLimit::fifty},
                      StoredLimitCase{"Hundred", 100, HistoryRetentionLimit::hundred},
                      StoredLimitCase{"TwoFifty", 250, HistoryRetentionLimit::twoFifty},
                      StoredLimitCase{"Zero", 0, HistoryRetentionLimit::unlimited},
                      StoredLimitCase{"Thirty", 30, HistoryRetentionLimit::unlimited}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HistoryManagerTest, TheLimitIsWrittenOnEveryAssignmentAndAnnouncedOnlyWhenItChanges) {
  QSignalSpy changes(&manager_, &HistoryManager::retentionLimitChanged);
  manager_.setRetentionLimit(HistoryRetentionLimit::fifty);
  EXPECT_EQ(defaults_.integerForKey(HistoryManager::retentionLimitKey), 50);
  defaults_.remove(HistoryManager::retentionLimitKey);
  manager_.setRetentionLimit(HistoryRetentionLimit::fifty);
  EXPECT_EQ(defaults_.integerForKey(HistoryManager::retentionLimitKey), 50);
  manager_.setRetentionLimit(HistoryRetentionLimit::unlimited);
  EXPECT_TRUE(defaults_.contains(HistoryManager::retentionLimitKey));
  EXPECT_EQ(defaults_.integerForKey(HistoryManager::retentionLimitKey), 0);
  EXPECT_EQ(changes.count(), 2);
}

TEST(HistoryRetentionLimitTest, OnlyTheFiveRawValuesNameALimit) {
  for (const HistoryRetentionLimit limit : allHistoryRetentionLimits) {
    EXPECT_EQ(historyRetentionLimitFromRawValue(rawValue(limit)), limit);
  }
  for (const long long raw : {-25, 1, 24, 30, 500}) {
    EXPECT_EQ(historyRetentionLimitFromRawValue(raw), std::nullopt) << raw;
  }
}

}  // namespace
}  // namespace sayl
