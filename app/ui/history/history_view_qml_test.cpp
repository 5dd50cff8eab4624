#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

#include <gtest/gtest.h>

#include "app/ui/history/history_view_fixture.h"
#include "app/ui/history/history_view_model.h"
#include "app/ui/ui_types.h"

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

  QQmlEngine engine_;
  QQuickWindow window_;
  HistoryViewModel model_;
  std::unique_ptr<QQuickItem> view_;
};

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
  EXPECT_TRUE(caption->property("text").toString().startsWith("Dictation · 3s · 2 words · "));
  EXPECT_EQ(transcript->property("text").toString(), "Hello there");
  EXPECT_FALSE(page->findChild<QQuickItem*>(QStringLiteral("entryTitle"))->isVisible());
}

}  // namespace history_view_qml_test
}  // namespace sayl
