#include "app/history/history_context.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/history/history_container.h"
#include "platform/store/sqlite_database.h"
#include "platform/store/store_error.h"
#include "platform/testing/temporary_folder.h"

namespace sayl {
namespace {

using platform::store::SqliteDatabase;
using platform::store::StoreError;

std::shared_ptr<TranscriptionEntry> newEntry(const std::string& text, double seconds) {
  TranscriptionEntryValues values;
  values.id = platform::Uuid::random();
  values.text = text;
  values.createdAt = dateFromSecondsSince1970(seconds);
  values.duration = 1;
  values.modelName = "model";
  values.modelProvider = "corvane";
  return std::make_shared<TranscriptionEntry>(std::move(values));
}

class HistoryContextTest : public ::testing::Test {
 protected:
  HistoryContextTest() : container_(HistoryContainer::openFile(folder_.path())) {}

  HistoryContext& context() { return container_->mainContext(); }
  SqliteDatabase otherConnection() {
    return SqliteDatabase::openFile(folder_.path() / HistoryContainer::storeFileName);
  }

  platform::testing::TemporaryFolder folder_;
  std::unique_ptr<HistoryContainer> container_;
};

TEST_F(HistoryContextTest, EveryAttributeReadsBackUnchangedFromTheFile) {
  const auto entry = newEntry("  text with\nlines ", 1'700'000'000.123456);
  entry->setPartsData(std::vector<std::uint8_t>{'[', ']'});
  entry->setCombinedEnhancedText(std::string("enhanced"));
  entry->setCombinedEnhancementMode(std::string("mode"));
  entry->setSourceMode("dictation");
  entry->setCustomTitle(std::string("it's a title'); DROP TABLE TranscriptionEntry; --"));
  entry->setIsStarred(true);
  entry->setLanguage(std::string("fr"));
  const TranscriptionEntryValues written = entry->values();
  context().insert(entry);
  context().save();
  container_.reset();

  const auto reopened = HistoryContainer::openFile(folder_.path());
  const auto entries = reopened->mainContext().fetchAll();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]->values(), written);
}

TEST_F(HistoryContextTest, OneStoredRecordIsOneHandle) {
  context().insert(newEntry("a", 1));
  context().save();
  const auto first = context().fetchAll();
  const auto second = context().fetchAll(HistoryContext::Order::newestFirst);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0], second[0]);
}

TEST_F(HistoryContextTest, ChangesAndRemovalsReachTheStoreOnlyAtSave) {
  const auto kept = newEntry("kept", 1);
  const auto removed = newEntry("removed", 2);
  context().insert(kept);
  context().insert(removed);
  context().save();

  kept->setCustomTitle(std::string("Renamed"));
  context().remove(removed);
  EXPECT_TRUE(context().hasChanges());
  EXPECT_EQ(context().fetchAll().size(), 1u);
  {
    SqliteDatabase database = otherConnection();
    auto count =
        database.prepare("SELECT count(*) FROM TranscriptionEntry WHERE customTitle IS NULL");
    count.step();
    EXPECT_EQ(count.integer(0), 2);
  }
  context().save();
  EXPECT_FALSE(context().hasChanges());
  SqliteDatabase database = otherConnection();
  auto read = database.prepare("SELECT text, customTitle FROM TranscriptionEntry");
  ASSERT_TRUE(read.step());
  EXPECT_EQ(read.text(0), "kept");
  EXPECT_EQ(read.optionalText(1), std::optional<std::string>("Renamed"));
  EXPECT_FALSE(read.step());
}

// A view may still hold the handle of an entry the store deleted (a page left open while the
// history was cleared): nothing it writes reaches the store, and it cannot bring the entry back.
TEST_F(HistoryContextTest, ADeletedEntryTakesNoWritesAndCannotComeBack) {
  const auto gone = newEntry("gone", 1);
  const auto kept = newEntry("kept", 2);
  context().insert(gone);
  context().insert(kept);
  context().save();
  int deletions = 0;
  QObject::connect(gone.get(), &TranscriptionEntry::deleted, [&deletions] { ++deletions; });

  context().remove(gone);
  EXPECT_FALSE(gone->isDeleted()) << "deleted only once the store has it";
  context().save();
  EXPECT_TRUE(gone->isDeleted());
  EXPECT_FALSE(kept->isDeleted());
  EXPECT_EQ(deletions, 1);

  int writes = 0;
  QObject::connect(gone.get(), &TranscriptionEntry::changed, [&writes] { ++writes; });
  gone->setIsStarred(true);
  gone->setCustomTitle(std::string("Renamed"));
  EXPECT_EQ(writes, 0);
  EXPECT_FALSE(gone->isStarred());
  EXPECT_EQ(gone->customTitle(), std::nullopt);
  context().insert(gone);
  context().remove(gone);
  EXPECT_FALSE(context().hasChanges());
  context().save();
  EXPECT_EQ(deletions, 1);

  SqliteDatabase database = otherConnection();
  auto read = database.prepare("SELECT text, isStarred FROM TranscriptionEntry");
  ASSERT_TRUE(read.step());
  EXPECT_EQ(read.text(0), "kept");
  EXPECT_EQ(read.integer(1), 0);
  EXPECT_FALSE(read.step());
}

TEST_F(HistoryContextTest, RemovingAnUnsavedEntryDropsIt) {
  const auto entry = newEntry("never saved", 1);
  context().insert(entry);
  context().remove(entry);
  EXPECT_FALSE(context().hasChanges());
  EXPECT_TRUE(context().fetchAll().empty());
}

TEST_F(HistoryContextTest, AFailedSaveWritesNothingAndKeepsEveryChangePending) {
  const auto stored = newEntry("stored", 1);
  context().insert(stored);
  context().save();
  otherConnection().execute(
      "CREATE TRIGGER refuse BEFORE INSERT ON TranscriptionEntry WHEN NEW.text = 'refused' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");

  stored->setIsStarred(true);
  context().insert(newEntry("fine", 2));
  context().insert(newEntry("refused", 3));
  EXPECT_THROW(context().save(), StoreError);
  EXPECT_TRUE(context().hasChanges());
  SqliteDatabase database = otherConnection();
  auto read = database.prepare("SELECT count(*), max(isStarred) FROM TranscriptionEntry");
  read.step();
  EXPECT_EQ(read.integer(0), 1);
  EXPECT_EQ(read.integer(1), 0);
}

TEST_F(HistoryContextTest, AnnouncesOnlySavesThatWroteSomething) {
  int announced = 0;
  QObject::connect(&context(), &HistoryContext::saved, [&announced] { ++announced; });
  const auto entry = newEntry("first", 1);
  context().insert(entry);
  context().save();
  EXPECT_EQ(announced, 1);
  context().save();
  EXPECT_EQ(announced, 1);

  otherConnection().execute(
      "CREATE TRIGGER refuse BEFORE UPDATE ON TranscriptionEntry BEGIN SELECT RAISE(ABORT, 'no'); "
      "END");
  entry->setIsStarred(true);
  EXPECT_THROW(context().save(), StoreError);
  EXPECT_EQ(announced, 1);
}

TEST_F(HistoryContextTest, FetchSeesAnotherWritersRecordsAndSortsNewestFirst) {
  context().insert(newEntry("middle", 20));
  context().save();
  {
    SqliteDatabase database = otherConnection();
    for (const auto& [text, seconds] : {std::pair{"oldest", 10.0}, std::pair{"newest", 30.0}}) {
      database
          .prepare(
              "INSERT INTO TranscriptionEntry (id, text, createdAt, duration, modelName, "
              "modelProvider) VALUES (?1, ?2, ?3, 1, 'm', 'corvane')")
          .bind(1, platform::Uuid::random().uuidString())
          .bind(2, std::string(text))
          .bind(3, seconds)
          .run();
    }
  }
  context().insert(newEntry("unsaved", 25));
  std::vector<std::string> texts;
  for (const auto& entry : context().fetchAll(HistoryContext::Order::newestFirst)) {
    texts.push_back(entry->text());
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"newest", "unsaved", "middle", "oldest"}));
}

}  // namespace
}  // namespace sayl
