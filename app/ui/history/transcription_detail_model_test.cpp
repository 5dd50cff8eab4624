#include "app/ui/history/transcription_detail_model.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include "app/history/transcription_entry.h"
#include "app/ui/history/entry_caption.h"
#include "app/ui/history/history_view_fixture.h"

namespace sayl {
namespace transcription_detail_model_test {

using namespace history_fixture;

class TranscriptionDetailModelTest : public HistoryViewFixture {};

TEST_F(TranscriptionDetailModelTest, TheCaptionSaysModeDurationWordsDateAndModel) {
  auto entry = store("one two\nthree", 0, "dictation");
  entry->setDuration(125.7);
  TranscriptionDetailModel page(entry, services());
  const QString date = QString::fromStdString(entryDateText(entry->createdAt(), "en_US", "UTC"));
  EXPECT_EQ(page.caption(), QStringLiteral("Dictation · 2:05 · 3 words · ") + date +
                                QStringLiteral(" · Parakeet Tiny"));

  entry->setModelName("retired-model");
  entry->setSourceMode("note");
  entry->setText("");
  EXPECT_EQ(page.caption(),
            QStringLiteral("Note · 2:05 · 0 words · ") + date + QStringLiteral(" · retired-model"));
}

TEST_F(TranscriptionDetailModelTest, RenamingTrimsTheTitleAndABlankOneRemovesIt) {
  auto entry = store("body");
  TranscriptionDetailModel page(entry, services());
  page.beginRename();
  EXPECT_EQ(page.property("renameDraft").toString(), "");
  EXPECT_TRUE(page.property("showRenameAlert").toBool());

  page.setProperty("renameDraft", QStringLiteral("  Shopping list \n"));
  page.saveTitle();
  EXPECT_EQ(page.title(), "Shopping list");
  EXPECT_FALSE(page.property("showRenameAlert").toBool());
  const auto reopened = HistoryContainer::openFile(folder_.path() / "store");
  EXPECT_EQ(reopened->mainContext().fetchAll().front()->customTitle(), "Shopping list");

  page.beginRename();
  EXPECT_EQ(page.property("renameDraft").toString(), "Shopping list");
  page.setProperty("renameDraft", QStringLiteral("   "));
  page.saveTitle();
  EXPECT_EQ(entry->customTitle(), std::nullopt);
}

TEST_F(TranscriptionDetailModelTest, TheStarTogglesAndItsTooltipFollows) {
  auto entry = store("body");
  TranscriptionDetailModel page(entry, services());
  EXPECT_TRUE(page.starTooltip().startsWith("Star ("));
  page.toggleStar();
  EXPECT_TRUE(entry->isStarred());
  EXPECT_TRUE(page.starTooltip().startsWith("Unstar ("));
  EXPECT_FALSE(context().hasChanges()) << "saved";
  page.toggleStar();
  EXPECT_FALSE(entry->isStarred());
}

TEST_F(TranscriptionDetailModelTest, DeletingLeavesThePageAtOnceAndTheStoreAMomentLater) {
  auto entry = store("to delete");
  TranscriptionDetailModel page(entry, services());
  QSignalSpy dismissed(&page, &TranscriptionDetailModel::dismissRequested);
  page.deleteEntry();
  EXPECT_EQ(dismissed.count(), 1);
  clock_.advance(platform::clock::seconds(0.29));
  QCoreApplication::processEvents();
  EXPECT_EQ(storedTexts().size(), 1u);
  clock_.advance(platform::clock::seconds(0.01));
  QCoreApplication::processEvents();
  EXPECT_TRUE(storedTexts().empty());
  EXPECT_FALSE(page.deletionPending());
  EXPECT_EQ(dismissed.count(), 1) << "the page left once";
}

// Deleted elsewhere, as when the whole history is cleared: the page is asked to leave, and what
// it still offers changes nothing.
TEST_F(TranscriptionDetailModelTest, AnEntryDeletedElsewhereSendsThePageAwayAndTakesNothing) {
  auto entry = store("cleared");
  TranscriptionDetailModel page(entry, services());
  QSignalSpy dismissed(&page, &TranscriptionDetailModel::dismissRequested);
  context().remove(entry);
  context().save();
  EXPECT_EQ(dismissed.count(), 1);

  page.toggleStar();
  page.beginRename();
  EXPECT_FALSE(page.property("showRenameAlert").toBool());
  page.setProperty("renameDraft", QStringLiteral("New title"));
  page.saveTitle();
  page.deleteEntry();
  EXPECT_FALSE(entry->isStarred());
  EXPECT_EQ(entry->customTitle(), std::nullopt);
  EXPECT_FALSE(page.deletionPending());
  EXPECT_EQ(dismissed.count(), 1);
  EXPECT_FALSE(context().hasChanges());
  EXPECT_TRUE(storedTexts().empty());
}

TEST_F(TranscriptionDetailModelTest, APageClosedBeforeItsDeletionWasDueStillDeletes) {
  auto entry = store("to delete");
  {
    TranscriptionDetailModel page(entry, services());
    page.deleteEntry();
  }
  EXPECT_TRUE(storedTexts().empty());
}

TEST_F(TranscriptionDetailModelTest, CopySaysCopiedOnlyWhenTheClipboardKeptTheText) {
  auto entry = store("words to copy");
  TranscriptionDetailModel page(entry, services());
  page.copy();
  EXPECT_EQ(page.copyFeedback(), "Copied");
  EXPECT_EQ(pasteboard_.string(), "words to copy");

  DroppingPasteboard dropping;
  TranscriptionDetailModel failing(entry, services(&dropping));
  failing.copy();
  EXPECT_EQ(failing.copyFeedback(), "Copy failed");
  EXPECT_TRUE(failing.copyFailed());
}

TEST_F(TranscriptionDetailModelTest, SharesAsATextFileOrAMail) {
  auto entry = store("line one\nand & more");
  entry->setCustomTitle(std::string("Notes/today"));
  TranscriptionDetailModel page(entry, services());
  EXPECT_EQ(page.suggestedFileName(), "Notes today.txt");

  const QString path = QString::fromStdString((folder_.path() / "shared.txt").string());
  ASSERT_TRUE(page.saveAsTextFile(QUrl::fromLocalFile(path)));
  QFile written(path);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), QByteArray("line one\nand & more"));
  EXPECT_FALSE(page.saveAsTextFile(QUrl::fromLocalFile(path + "/no/such/folder.txt")));

  const QUrl mail = page.emailAddress();
  EXPECT_EQ(mail.scheme(), "mailto");
  EXPECT_EQ(QUrlQuery(mail).queryItemValue("body", QUrl::FullyDecoded), "line one\nand & more");
}

}  // namespace transcription_detail_model_test
}  // namespace sayl
