#include <QColor>
#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/ui/history/history_view_fixture.h"
#include "app/ui/history/history_view_model.h"
#include "app/ui/ui_types.h"
#include "platform/testing/wait_until.h"

namespace sayl {
namespace history_view_qml_test {

using namespace history_fixture;

// The list and the entry page as QML draws them, offscreen, over a real store.
class HistoryViewQmlTest : public HistoryViewFixture {
 protected:
  void SetUp() override {
    registerUiTypes();
    window_.resize(520, 640);
  }

  QQuickItem* load() {
    model_.setServices(services());
    QQmlComponent component(&engine_, QUrl(QStringLiteral("qrc:/ui/history/HistoryView.qml")));
    QObject* created = component.createWithInitialProperties(
        {{QStringLiteral("viewModel"), QVariant::fromValue(static_cast<QObject*>(&model_))}});
    view_.reset(qobject_cast<QQuickItem*>(created));
    EXPECT_NE(view_, nullptr) << component.errorString().toStdString();
    if (!view_) return nullptr;
    view_->setParentItem(window_.contentItem());
    window_.show();
    QCoreApplication::processEvents();
    return view_.get();
  }

  template <typename T = QQuickItem>
  T* find(const char* name) const {
    return view_->findChild<T*>(QString::fromLatin1(name));
  }
  bool shown(const char* name) const {
    auto* item = find(name);
    return item && item->isVisible();
  }

  // The items named `name` under `item`, in drawing order (a Repeater's rows are not its children).
  static void collect(QQuickItem* item, const QString& name, std::vector<QQuickItem*>& found) {
    for (QQuickItem* child : item->childItems()) {
      if (child->objectName() == name) found.push_back(child);
      collect(child, name, found);
    }
  }

  QQmlEngine engine_;
  QQuickWindow window_;
  HistoryViewModel model_;
  std::unique_ptr<QQuickItem> view_;
};

TEST_F(HistoryViewQmlTest, ItsOwnModelTakesTheWindowsModelManager) {
  QObject modelManager;
  QQmlContext context(engine_.rootContext());
  context.setContextProperty(QStringLiteral("modelManager"), &modelManager);
  QQmlComponent component(&engine_, QUrl(QStringLiteral("qrc:/ui/history/HistoryView.qml")));
  std::unique_ptr<QObject> view(component.create(&context));
  ASSERT_NE(view, nullptr) << component.errorString().toStdString();
  auto* viewModel = view->property("viewModel").value<QObject*>();
  ASSERT_NE(viewModel, nullptr);
  EXPECT_EQ(viewModel->property("modelManager").value<QObject*>(), &modelManager);
}

TEST_F(HistoryViewQmlTest, AnEmptyStoreShowsTheEmptyStateThenTheListOnceAnEntryIsSaved) {
  ASSERT_NE(load(), nullptr);
  EXPECT_EQ(view_->width(), 520) << "fills its parent";
  EXPECT_TRUE(shown("emptyState"));
  EXPECT_FALSE(shown("list"));
  store("<img src=x> <b>not markup</b>", kHour);
  EXPECT_FALSE(shown("emptyState"));
  EXPECT_TRUE(shown("list"));
  QCoreApplication::processEvents();
  auto* list = find("list");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->property("count").toInt(), 1);
}

TEST_F(HistoryViewQmlTest, TheDeleteKeyAsksBeforeDeletingTheSelection) {
  const auto entry = store("delete me", kHour);
  ASSERT_NE(load(), nullptr);
  auto* list = find("list");
  ASSERT_NE(list, nullptr);
  list->forceActiveFocus();
  QTest::keyClick(&window_, Qt::Key_Delete);
  EXPECT_FALSE(model_.showDeleteConfirmation()) << "nothing selected";
  model_.clickRow(0, false, false);
  QTest::keyClick(&window_, Qt::Key_Delete);
  EXPECT_TRUE(model_.showDeleteConfirmation());
  QCoreApplication::processEvents();
  auto* dialog = view_->findChild<QObject*>(QStringLiteral("deleteConfirmation"));
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->property("visible").toBool());
  EXPECT_EQ(dialog->property("title").toString(), "Delete Transcription");
}

TEST_F(HistoryViewQmlTest, ReturnOpensTheEntryPageWithItsCaptionAndText) {
  cleanup_.setAutoCapitalize(true);
  store("hello there", kHour, "dictation");
  ASSERT_NE(load(), nullptr);
  auto* list = find("list");
  ASSERT_NE(list, nullptr);
  list->forceActiveFocus();
  model_.clickRow(0, false, false);
  QTest::keyClick(&window_, Qt::Key_Return);
  QCoreApplication::processEvents();
  auto* page = find("transcriptionDetail");
  ASSERT_NE(page, nullptr);
  auto* caption = page->findChild<QQuickItem*>(QStringLiteral("caption"));
  auto* transcript = page->findChild<QQuickItem*>(QStringLiteral("transcript"));
  ASSERT_NE(caption, nullptr);
  ASSERT_NE(transcript, nullptr);
  EXPECT_TRUE(caption->property("text").toString().startsWith("Dictation · 0:03 · 2 words · "));
  EXPECT_EQ(transcript->property("text").toString(), "Hello there");
  EXPECT_FALSE(page->findChild<QQuickItem*>(QStringLiteral("entryTitle"))->isVisible());
}

// The entry page's Share menu opens wholly above the button bar it comes from, not over it.
TEST_F(HistoryViewQmlTest, TheEntryPagesShareMenuOpensAboveItsPill) {
  store("hello there", kHour, "dictation");
  ASSERT_NE(load(), nullptr);
  model_.clickRow(0, false, false);
  find("list")->forceActiveFocus();
  QTest::keyClick(&window_, Qt::Key_Return);
  QCoreApplication::processEvents();
  auto* page = find("transcriptionDetail");
  ASSERT_NE(page, nullptr);
  auto* share = page->findChild<QQuickItem*>(QStringLiteral("shareButton"));
  ASSERT_NE(share, nullptr);
  // The pill: the button bar the button sits in.
  QQuickItem* pill = share->parentItem()->parentItem();
  QMetaObject::invokeMethod(share, "clicked");
  auto* menu = page->findChild<QObject*>(QStringLiteral("shareMenu"));
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(platform::testing::waitUntil([&] { return menu->property("opened").toBool(); }));
  auto* drawn = menu->property("contentItem").value<QQuickItem*>()->parentItem();
  const QRectF box = drawn->mapRectToScene(QRectF(0, 0, drawn->width(), drawn->height()));
  const QRectF pillBox = pill->mapRectToScene(QRectF(0, 0, pill->width(), pill->height()));
  EXPECT_LE(box.bottom(), pillBox.top())
      << "the menu reaches " << box.bottom() - pillBox.top() << " px into its pill";
  EXPECT_GE(box.top(), 0);
}

TEST_F(HistoryViewQmlTest, EachFilterInForceIsAChipThatAClickRemoves) {
  store("a note", kHour, "note");
  store("a starred note", 2 * kHour, "note", true);
  ASSERT_NE(load(), nullptr);
  model_.setModeFilter(QStringLiteral("note"));
  model_.setShowStarredOnly(true);
  QCoreApplication::processEvents();
  ASSERT_TRUE(shown("filterBar"));

  std::vector<QQuickItem*> chips;
  collect(view_.get(), QStringLiteral("filterChip"), chips);
  ASSERT_EQ(chips.size(), 2U);
  EXPECT_EQ(chips[0]->property("label").toString(), "Notes");
  EXPECT_EQ(chips[0]->property("systemImage").toString(), "sayl.note");
  EXPECT_EQ(chips[1]->property("label").toString(), "Starred");
  EXPECT_EQ(chips[1]->property("systemImage").toString(), "star.fill");

  // The whole chip is the control, so a click anywhere on it removes its filter.
  const QPointF corner = chips[1]->mapToScene(QPointF(4, chips[1]->height() / 2));
  QTest::mouseClick(&window_, Qt::LeftButton, {}, corner.toPoint());
  EXPECT_FALSE(model_.showStarredOnly());
  EXPECT_EQ(model_.modeFilter(), "note");
}

// The chips sit on a bar of the page's own colour, a little see-through, not on a band of
// another colour across the page.
TEST_F(HistoryViewQmlTest, TheFilterBarTakesThePagesOwnColour) {
  store("a note", kHour, "note");
  ASSERT_NE(load(), nullptr);
  model_.setModeFilter(QStringLiteral("note"));
  QCoreApplication::processEvents();
  auto* bar = find("filterBar");
  ASSERT_TRUE(bar != nullptr && bar->isVisible());

  QQmlExpression canvas(qmlContext(view_.get()), view_.get(), QStringLiteral("SaylPalette.canvas"));
  const auto page = canvas.evaluate().value<QColor>();
  const auto drawn = bar->property("color").value<QColor>();
  EXPECT_EQ(drawn.rgb(), page.rgb())
      << drawn.name().toStdString() << " on a page of " << page.name().toStdString();
  EXPECT_LT(drawn.alphaF(), 1.0);
}

// A page that the window's chrome pushes down moves up by exactly as much, the list and the
// entry page alike, so their bottom edges stay inside the window.
TEST_F(HistoryViewQmlTest, ThePagesMoveUpByWhatTheWindowChromePushesOut) {
  store("pushed down", kHour);
  ASSERT_NE(load(), nullptr);
  view_->setHeight(640);
  view_->setY(40);
  QCoreApplication::processEvents();
  auto* fix = find("overflowFix");
  ASSERT_NE(fix, nullptr);
  EXPECT_EQ(fix->property("shift").toDouble(), 40);

  model_.clickRow(0, false, false);
  model_.openSelection();
  QCoreApplication::processEvents();
  auto* page = find("transcriptionDetail");
  ASSERT_NE(page, nullptr);
  auto* pageFix = page->findChild<QQuickItem*>(QStringLiteral("overflowFix"));
  ASSERT_NE(pageFix, nullptr);
  EXPECT_EQ(pageFix->property("shift").toDouble(), 40);
}

}  // namespace history_view_qml_test
}  // namespace sayl
