#include "app/shell/about_panel.h"

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QDialog>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextTable>

#include <gtest/gtest.h>

#include <memory>

#include "app/dictation/updater_manager.h"

namespace sayl {
namespace {

TEST(AboutPanel, CreditsNameEveryRowWithItsDescriptionInOneColumn) {
  const QString text = creditsText(QColor(Qt::gray));
  EXPECT_TRUE(text.contains("Built with open-source models and libraries:"));
  QTextDocument document;
  document.setHtml(text);
  const QString plain = document.toPlainText();
  for (const CreditsRow& row : creditsRows()) {
    EXPECT_TRUE(plain.contains(QString::fromStdString(row.name))) << row.name;
    EXPECT_TRUE(plain.contains(QString::fromStdString(row.description))) << row.description;
  }
}

// The panel's credits laid out as its label lays them out, with their table (null when the
// panel has no credits label or the credits no table).
struct LaidOutCredits {
  QTextDocument document;
  QTextTable* table = nullptr;
};

std::unique_ptr<LaidOutCredits> layOutPanelCredits() {
  const auto panel = makeAboutPanel();
  const auto* credits = panel->findChild<QLabel*>("credits");
  auto laidOut = std::make_unique<LaidOutCredits>();
  if (credits == nullptr) return laidOut;
  laidOut->document.setDefaultFont(credits->font());
  laidOut->document.setHtml(credits->text());
  laidOut->document.adjustSize();
  for (QTextFrame* frame : laidOut->document.rootFrame()->childFrames()) {
    if ((laidOut->table = qobject_cast<QTextTable*>(frame))) break;
  }
  return laidOut;
}

// As the panel lays the credits out: every description starts clear of the longest name.
TEST(AboutPanel, EveryDescriptionStartsClearOfItsName) {
  const auto credits = layOutPanelCredits();
  QTextTable* table = credits->table;
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->rows(), static_cast<int>(creditsRows().size()));
  QAbstractTextDocumentLayout* layout = credits->document.documentLayout();
  for (int row = 0; row < table->rows(); ++row) {
    const QTextBlock name = table->cellAt(row, 0).firstCursorPosition().block();
    const QTextBlock description = table->cellAt(row, 1).firstCursorPosition().block();
    const double nameEnd =
        layout->blockBoundingRect(name).left() + name.layout()->lineAt(0).naturalTextRect().right();
    const double descriptionStart = layout->blockBoundingRect(description).left() +
                                    description.layout()->lineAt(0).naturalTextRect().left();
    EXPECT_GE(descriptionStart - nameEnd, 8) << name.text().toStdString();
  }
}

// The introduction leads into the table: no more than a line's gap between them.
TEST(AboutPanel, TheTableFollowsItsIntroductionClosely) {
  const auto credits = layOutPanelCredits();
  QTextTable* table = credits->table;
  ASSERT_NE(table, nullptr);
  QAbstractTextDocumentLayout* layout = credits->document.documentLayout();
  const QTextBlock introduction = credits->document.begin();
  ASSERT_TRUE(introduction.text().startsWith("Built with"));
  const QRectF introductionBox = layout->blockBoundingRect(introduction);
  const double lineHeight = introduction.layout()->lineAt(0).height();
  const QTextBlock firstName = table->cellAt(0, 0).firstCursorPosition().block();
  const double firstNameTop =
      layout->blockBoundingRect(firstName).top() + firstName.layout()->lineAt(0).y();
  EXPECT_LE(firstNameTop - (introductionBox.top() + lineHeight), lineHeight);
}

// However long the list, the panel stays small enough for a laptop's screen: the credits scroll,
// and scrolled to the end they show the last row whole.
TEST(AboutPanel, TheCreditsScrollToTheirLastRowInAPanelThatFitsASmallScreen) {
  const auto panel = makeAboutPanel();
  panel->show();
  auto* scroller = panel->findChild<QScrollArea*>("creditsScroller");
  ASSERT_NE(scroller, nullptr) << "the credits do not scroll";
  EXPECT_LE(panel->height(), 480);
  QScrollBar* bar = scroller->verticalScrollBar();
  EXPECT_GT(bar->maximum(), 0) << "every row shows at once: nothing to scroll";

  bar->setValue(bar->maximum());
  const auto* credits = panel->findChild<QLabel*>("credits");
  ASSERT_NE(credits, nullptr);
  const QRect shown = scroller->viewport()->rect();
  const QRect drawn(credits->mapTo(scroller->viewport(), QPoint(0, 0)), credits->size());
  EXPECT_LE(drawn.bottom(), shown.bottom()) << "the last row is cut";
}

TEST(AboutPanel, ShowsTheVersionAndWhereUpdatesComeFrom) {
  const auto panel = makeAboutPanel();
  const auto* version = panel->findChild<QLabel*>("version");
  ASSERT_NE(version, nullptr);
  EXPECT_TRUE(version->text().contains(QString::fromStdString(UpdaterManager::currentVersion())));
  const auto* updates = panel->findChild<QLabel*>("updates");
  ASSERT_NE(updates, nullptr);
  EXPECT_TRUE(updates->text().contains("package manager"));
}

}  // namespace
}  // namespace sayl
