#include "app/dictation/about_panel.h"

#include <QColor>
#include <QDialog>
#include <QLabel>
#include <QTextDocument>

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
  EXPECT_EQ(text.count(QStringLiteral("<td width=\"96\"")), static_cast<int>(creditsRows().size()));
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
