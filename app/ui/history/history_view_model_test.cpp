#include "app/ui/history/history_view_model.h"

#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/history/history_manager.h"
#include "app/history/transcription_entry.h"
#include "app/transcription/transcription_model.h"
#include "app/ui/history/history_view_fixture.h"
#include "app/ui/history/transcription_detail_model.h"

namespace sayl {
namespace history_view_model_test {

using namespace history_fixture;

QString idOf(const std::shared_ptr<TranscriptionEntry>& entry) {
  return QString::fromStdString(entry->id().uuidString());
}

class HistoryViewModelTest : public HistoryViewFixture {
 protected:
  std::vector<std::pair<QString, QString>> rows() const {
    std::vector<std::pair<QString, QString>> result;
    for (int row = 0; row < model_.rowCount(); ++row) {
      const QModelIndex index = model_.index(row);
      result.emplace_back(model_.data(index, HistoryViewModel::SectionRole).toString(),
                          model_.data(index, HistoryViewModel::DisplayTextRole).toString());
    }
    return result;
  }
  int rowOf(const std::shared_ptr<TranscriptionEntry>& entry) const {
    for (int row = 0; row < model_.rowCount(); ++row) {
      if (model_.data(model_.index(row), HistoryViewModel::EntryIdRole) == idOf(entry)) return row;
    }
    return -1;
  }

  HistoryViewModel model_;
};

TEST_F(HistoryViewModelTest, FollowsEverySaveOfTheStoreAndEveryChangeOfTheCleanup) {
  model_.setServices(services());
  EXPECT_EQ(model_.contentState(), "empty");

  platform::store::UserDefaults managerDefaults(folder_.path() / "manager.json");
  HistoryManager manager(managerDefaults, [] { return dateFromSecondsSince1970(kNow - 60); });
  manager.saveToHistory("the first words", TranscriptionModel{"parakeet-tiny"}, true, "en", 2,
                        context());
  EXPECT_EQ(rows(), (std::vector<std::pair<QString, QString>>{{"Today", "the first words"}}));
  EXPECT_EQ(model_.contentState(), "list");

  cleanup_.setAutoCapitalize(true);
  EXPECT_EQ(rows(), (std::vector<std::pair<QString, QString>>{{"Today", "The first words"}}));
}

TEST_F(HistoryViewModelTest, StarredEntriesLeaveTheirDateSection) {
  store("last week", 3 * kDay);
  store("starred old", 40 * kDay, "note", true);
  store("today", kHour);
  model_.setServices(services());
  EXPECT_EQ(rows(),
            (std::vector<std::pair<QString, QString>>{
                {"Starred", "starred old"}, {"Today", "today"}, {"Previous 7 Days", "last week"}}));
  model_.setShowStarredOnly(true);
  EXPECT_EQ(rows(), (std::vector<std::pair<QString, QString>>{{"Starred", "starred old"}}));
  EXPECT_EQ(model_.filterChips().size(), 1);
}

TEST_F(HistoryViewModelTest, NoMatchSaysWhetherTheSearchOrTheFiltersFoundNothing) {
  store("a note");
  model_.setServices(services());
  model_.setModeFilter(QStringLiteral("dictation"));
  EXPECT_EQ(model_.contentState(), "noMatch");
  EXPECT_FALSE(model_.searchFoundNothing());
  model_.clearFilters();
  model_.setSearchText(QStringLiteral("  \n"));
  EXPECT_EQ(model_.contentState(), "list");
  model_.setSearchText(QStringLiteral("zebra "));
  EXPECT_EQ(model_.contentState(), "noMatch");
  EXPECT_TRUE(model_.searchFoundNothing());
}

TEST_F(HistoryViewModelTest, TheContextMenuActsOnTheSelectionOnlyWhenTheClickedRowIsInIt) {
  const auto newest = store("newest", kHour, "note", true);
  const auto middle = store("middle", 2 * kHour, "note", true);
  const auto oldest = store("oldest", 3 * kHour);
  model_.setServices(services());
  model_.clickRow(rowOf(newest), false, false);
  model_.clickRow(rowOf(middle), true, false);

  struct Case {
    QString clicked;
    int count;
    bool canOpen;
    const char* copy;
    const char* star;
    const char* remove;
  };
  const Case cases[] = {
      {idOf(oldest), 1, true, "Copy", "Star", "Delete"},
      {idOf(middle), 2, false, "Copy 2 Entries", "Unstar", "Delete 2 Entries"},
      {QString(), 0, false, "Copy", "Star", "Delete"},
  };
  for (const Case& c : cases) {
    const QVariantMap menu = model_.contextMenu(c.clicked);
    EXPECT_EQ(menu["count"].toInt(), c.count);
    EXPECT_EQ(menu["canOpen"].toBool(), c.canOpen);
    if (c.count == 0) continue;
    EXPECT_EQ(menu["copyText"].toString(), c.copy);
    EXPECT_EQ(menu["starText"].toString(), c.star);
    EXPECT_EQ(menu["deleteText"].toString(), c.remove);
  }

  model_.clickRow(rowOf(oldest), true, true);
  const QVariantMap three = model_.contextMenu(idOf(oldest));
  EXPECT_EQ(three["count"].toInt(), 3);
  EXPECT_EQ(three["starText"].toString(), "Star") << "a mix of starred and unstarred";
  model_.setStarred(three["entryIds"].toStringList(), three["starValue"].toBool());
  EXPECT_TRUE(oldest->isStarred());
  EXPECT_EQ(model_.contextMenu(idOf(oldest))["starText"].toString(), "Unstar");
}

TEST_F(HistoryViewModelTest, DeletingAsksFirstAndKeepsTheRestOfTheSelection) {
  const auto first = store("first", kHour);
  const auto second = store("second", 2 * kHour);
  const auto third = store("third", 3 * kHour);
  model_.setServices(services());

  model_.deleteSelection();
  EXPECT_FALSE(model_.showDeleteConfirmation()) << "nothing selected";

  model_.clickRow(rowOf(first), false, false);
  model_.clickRow(rowOf(second), true, false);
  model_.requestDeletion(model_.contextMenu(idOf(third))["ids"].toStringList());
  EXPECT_TRUE(model_.showDeleteConfirmation());
  EXPECT_EQ(model_.deleteTitle(), "Delete Transcription");
  EXPECT_EQ(model_.deleteMessage(), "This transcription will be permanently deleted.");
  model_.confirmDeletion();
  EXPECT_EQ(storedTexts(), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(model_.selection().size(), 2);

  model_.deleteSelection();
  EXPECT_EQ(model_.deleteTitle(), "Delete 2 Transcriptions");
  EXPECT_EQ(model_.deleteMessage(), "These transcriptions will be permanently deleted.");
  model_.cancelDeletion();
  EXPECT_EQ(storedTexts().size(), 2u);

  model_.deleteSelection();
  model_.confirmDeletion();
  EXPECT_TRUE(storedTexts().empty());
  EXPECT_TRUE(model_.selection().isEmpty());
  EXPECT_EQ(model_.contentState(), "empty");
}

TEST_F(HistoryViewModelTest, CopiesCleanedTextsNewestFirstAndSaysWhetherTheClipboardKeptThem) {
  const auto older = store("older words", 2 * kHour);
  const auto newer = store("newer words", kHour);
  cleanup_.setAutoCapitalize(true);
  model_.setServices(services());
  model_.copyEntries({idOf(older), idOf(newer)});
  EXPECT_EQ(pasteboard_.string(), "Newer words\n\nOlder words");
  EXPECT_EQ(model_.copyFeedback(), "Copied");

  DroppingPasteboard dropping;
  model_.setServices(services(&dropping));
  model_.copyEntries({idOf(older)});
  EXPECT_EQ(model_.copyFeedback(), "Copy failed");
  EXPECT_TRUE(model_.copyFailed());
}

TEST_F(HistoryViewModelTest, ThePrimaryActionOpensAnEntryOfTheSelection) {
  const auto entry = store("open me");
  model_.setServices(services());
  model_.openSelection();
  EXPECT_EQ(model_.detail(), nullptr);
  model_.openEntry(QStringLiteral("11111111-2222-4333-8444-555555555555"));
  EXPECT_EQ(model_.detail(), nullptr) << "no such entry";
  model_.clickRow(rowOf(entry), false, false);
  model_.openSelection();
  ASSERT_NE(model_.detailModel(), nullptr);
  EXPECT_EQ(model_.detailModel()->entry(), entry);
  model_.closeDetail();
  EXPECT_EQ(model_.detail(), nullptr);
}

// The whole history cleared from the settings while an entry's page is open: the page goes, the
// empty history shows, and the entry that is gone can be starred from nowhere.
TEST_F(HistoryViewModelTest, ClearingTheHistoryClosesTheOpenEntryAndRefusesItsStar) {
  const auto entry = store("open me");
  store("another", kHour);
  model_.setServices(services());
  model_.openEntry(idOf(entry));
  ASSERT_NE(model_.detailModel(), nullptr);
  const QPointer<TranscriptionDetailModel> page = model_.detailModel();
  QSignalSpy dismissed(page.data(), &TranscriptionDetailModel::dismissRequested);

  platform::store::UserDefaults managerDefaults(folder_.path() / "manager.json");
  HistoryManager manager(managerDefaults);
  manager.deleteAllEntries(context());

  EXPECT_EQ(model_.contentState(), "empty");
  EXPECT_EQ(model_.detail(), nullptr);
  EXPECT_EQ(dismissed.count(), 1);
  model_.setStarred({idOf(entry)}, true);
  if (page) page->toggleStar();
  EXPECT_FALSE(entry->isStarred());
  EXPECT_FALSE(context().hasChanges());
  EXPECT_TRUE(storedTexts().empty());
}

}  // namespace history_view_model_test
}  // namespace sayl
