#include "app/shell/about_panel.h"

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QDialog>
#include <QLabel>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextTable>

#include <gtest/gtest.h>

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

// As the panel lays the credits out: every description starts clear of the longest name.
TEST(AboutPanel, EveryDescriptionStartsClearOfItsName) {
  const auto panel = makeAboutPanel();
  const auto* credits = panel->findChild<QLabel*>("credits");
  ASSERT_NE(credits, nullptr);
  QTextDocument document;
  document.setDefaultFont(credits->font());
  document.setHtml(credits->text());
  document.adjustSize();
  QTextTable* table = nullptr;
  for (QTextFrame* frame : document.rootFrame()->childFrames()) {
    if ((table = qobject_cast<QTextTable*>(frame))) break;
  }
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->rows(), static_cast<int>(creditsRows().size()));
  QAbstractTextDocumentLayout* layout = document.documentLayout();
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
  const auto panel = makeAboutPanel();
  const auto* credits = panel->findChild<QLabel*>("credits");
  ASSERT_NE(credits, nullptr);
  QTextDocument document;
  document.setDefaultFont(credits->font());
  document.setHtml(credits->text());
  document.adjustSize();
  QTextTable* table = nullptr;
  for (QTextFrame* frame : document.rootFrame()->childFrames()) {
    if ((table = qobject_cast<QTextTable*>(frame))) break;
  }
  ASSERT_NE(table, nullptr);
  QAbstractTextDocumentLayout* layout = document.documentLayout();
  const QTextBlock introduction = document.begin();
  ASSERT_TRUE(introduction.text().startsWith("Built with"));
  const QRectF introductionBox = layout->blockBoundingRect(introduction);
  const double lineHeight = introduction.layout()->lineAt(0).height();
  const QTextBlock firstName = table->cellAt(0, 0).firstCursorPosition().block();
  const double firstNameTop = layout->blockBoundingRect(firstName).top() +
                              firstName.layout()->lineAt(0).y();
  EXPECT_LE(firstNameTop - (introductionBox.top() + lineHeight), lineHeight);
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
