#include "app/shell/about_panel.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/dictation/updater_manager.h"
#include "app/ui/ui_types.h"
#include "platform/testing/wait_until.h"

namespace sayl {
namespace {

// The items named `name` under `root`, delegates of a repeater included, top to bottom.
std::vector<QQuickItem*> itemsNamed(QQuickItem* root, const QString& name) {
  std::vector<QQuickItem*> found;
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName() == name) found.push_back(child);
    const std::vector<QQuickItem*> below = itemsNamed(child, name);
    found.insert(found.end(), below.begin(), below.end());
  }
  std::ranges::sort(found, {}, [](const QQuickItem* item) { return item->mapToScene({}).y(); });
  return found;
}

QQuickItem* itemNamed(QQuickItem* root, const char* name) {
  const std::vector<QQuickItem*> found = itemsNamed(root, QString::fromLatin1(name));
  return found.empty() ? nullptr : found.front();
}

const std::string kUpdatesNote = "Updated by what installed it.";

class AboutPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerUiTypes();
    panel = makeAboutPanel(engine, kUpdatesNote);
    ASSERT_NE(panel, nullptr);
    // Shown, so that its rows are laid out.
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
  }

  QQuickItem* item(const char* name) const { return itemNamed(panel->contentItem(), name); }

  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> panel;
};

TEST_F(AboutPanelTest, ShowsTheVersionAndWhereUpdatesComeFrom) {
  QQuickItem* version = item("version");
  ASSERT_NE(version, nullptr);
  EXPECT_TRUE(version->property("text").toString().contains(
      QString::fromStdString(UpdaterManager::currentVersion())));
  QQuickItem* updates = item("updates");
  ASSERT_NE(updates, nullptr);
  EXPECT_EQ(updates->property("text").toString().toStdString(), kUpdatesNote);
  EXPECT_EQ(panel->title(), "About Sayl");
}

// Every row in order, right under the introduction, each description starting in one column
// clear of the longest name.
TEST_F(AboutPanelTest, CreditsNameEveryRowWithItsDescriptionInOneColumn) {
  const std::vector<QQuickItem*> names = itemsNamed(panel->contentItem(), "creditName");
  const std::vector<QQuickItem*> descriptions =
      itemsNamed(panel->contentItem(), "creditDescription");
  const std::vector<CreditsRow>& rows = creditsRows();
  ASSERT_EQ(names.size(), rows.size());
  ASSERT_EQ(descriptions.size(), rows.size());
  QQuickItem* introduction = item("creditsIntroduction");
  ASSERT_NE(introduction, nullptr);
  const double introductionEnd = introduction->mapToScene({0, introduction->height()}).y();
  EXPECT_LE(names.front()->mapToScene({}).y() - introductionEnd, introduction->height());
  double namesEnd = 0;
  for (const QQuickItem* name : names) {
    namesEnd = std::max(namesEnd, name->mapToScene({name->implicitWidth(), 0}).x());
  }
  const double column = descriptions.front()->mapToScene({}).x();
  EXPECT_GE(column - namesEnd, 8);
  for (std::size_t row = 0; row < rows.size(); ++row) {
    EXPECT_EQ(names[row]->property("text").toString().toStdString(), rows[row].name);
    EXPECT_EQ(descriptions[row]->property("text").toString().toStdString(), rows[row].description);
    EXPECT_EQ(descriptions[row]->mapToScene({}).x(), column) << rows[row].name;
    EXPECT_EQ(descriptions[row]->mapToScene({}).y(), names[row]->mapToScene({}).y())
        << rows[row].name;
  }
}

// However long the list, the panel stays small enough for a laptop's screen: the credits scroll,
// and scrolled to the end they show the last row whole.
TEST_F(AboutPanelTest, TheCreditsScrollToTheirLastRowInAPanelThatFitsASmallScreen) {
  EXPECT_LE(panel->height(), 480);
  QQuickItem* scroller = item("creditsScroller");
  ASSERT_NE(scroller, nullptr) << "the credits do not scroll";
  const double overflow = scroller->property("contentHeight").toDouble() - scroller->height();
  ASSERT_GT(overflow, 0) << "every row shows at once: nothing to scroll";

  scroller->setProperty("contentY", overflow);
  const QQuickItem* last = itemsNamed(panel->contentItem(), "creditName").back();
  const QRectF drawn = last->mapRectToItem(scroller, QRectF(0, 0, last->width(), last->height()));
  EXPECT_LE(drawn.bottom(), scroller->height()) << "the last row is cut";
  EXPECT_GE(drawn.top(), 0);
}

enum class Closing { closeButton, escape };

class AboutPanelClosing : public AboutPanelTest, public ::testing::WithParamInterface<Closing> {};

TEST_P(AboutPanelClosing, ClosesThePanel) {
  panel->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
  if (GetParam() == Closing::escape) {
    QTest::keyClick(panel.get(), Qt::Key_Escape);
  } else {
    QQuickItem* close = item("closeAbout");
    ASSERT_NE(close, nullptr);
    const QPointF centre = close->mapToScene({close->width() / 2, close->height() / 2});
    QTest::mouseClick(panel.get(), Qt::LeftButton, {}, centre.toPoint());
  }
  EXPECT_TRUE(
      platform::testing::waitUntil([this] { return !panel->isVisible(); }, "the panel to close"));
}

INSTANTIATE_TEST_SUITE_P(Ways, AboutPanelClosing,
                         ::testing::Values(Closing::closeButton, Closing::escape),
                         [](const ::testing::TestParamInfo<Closing>& info) {
                           return info.param == Closing::escape ? "Escape" : "CloseButton";
                         });

}  // namespace
}  // namespace sayl
