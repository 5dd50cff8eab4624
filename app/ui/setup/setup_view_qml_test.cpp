#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "app/ui/settings/diagnostics/diagnostics_view_model.h"
#include "app/ui/settings/diagnostics/testing/fake_diagnostics_services.h"
#include "app/ui/setup/setup_view_model.h"
#include "app/ui/setup/testing/fake_setup_services.h"
#include "app/ui/ui_types.h"
#include "platform/testing/temporary_folder.h"
#include "platform/testing/wait_until.h"

namespace sayl {
namespace setup_view_qml_test {

// The onboarding and the Diagnostics page as QML draws them, offscreen, over service doubles.
class SetupViewQmlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerUiTypes();
    window_.resize(580, 800);
  }

  QQuickItem* load(const char* url, QObject* viewModel) {
    QQmlComponent component(&engine_, QUrl(QString::fromLatin1(url)));
    // Creating from a component that did not load crashes in Qt 6.4.
    EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
    if (!component.isReady()) return nullptr;
    QObject* created = component.createWithInitialProperties(
        {{QStringLiteral("viewModel"), QVariant::fromValue(viewModel)}});
    view_.reset(qobject_cast<QQuickItem*>(created));
    EXPECT_NE(view_, nullptr) << component.errorString().toStdString();
    if (!view_) return nullptr;
    view_->setParentItem(window_.contentItem());
    window_.show();
    QCoreApplication::processEvents();
    return view_.get();
  }

  // By the visual tree, which holds what repeaters and open dialogs made too.
  static QQuickItem* findIn(QQuickItem* item, const QString& name) {
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems()) {
      if (QQuickItem* found = findIn(child, name)) return found;
    }
    return nullptr;
  }
  QQuickItem* find(const char* name) const {
    return findIn(window_.contentItem(), QString::fromLatin1(name));
  }
  bool shown(const char* name) const {
    auto* item = find(name);
    return item && item->isVisible();
  }
  QString text(const char* name) const {
    auto* item = find(name);
    return item ? item->property("text").toString() : QString();
  }
  void click(const char* name) {
    QObject* button = find(name);
    ASSERT_NE(button, nullptr) << name;
    QMetaObject::invokeMethod(button, "clicked");
  }

  QQmlEngine engine_;
  QQuickWindow window_;
  std::unique_ptr<QQuickItem> view_;
};

CatalogueModel unifiedModel() {
  CatalogueModel model;
  model.internalName = "parakeet-unified-en";
  model.friendlyName = "English, live";
  model.displayName = "Parakeet Unified";
  return model;
}

TEST_F(SetupViewQmlTest, AFreshSetupGrowsOnceTheLiveModelIsDownloaded) {
  auto services = std::make_shared<testing::FakeSetupServices>();
  services->values.models = {unifiedModel()};
  services->values.hotkey = HotKey::defaultHotKey();
  SetupViewModel model;
  model.setServices(services);
  ASSERT_NE(load("qrc:/ui/setup/SetupView.qml", &model), nullptr);

  EXPECT_EQ(services->calls, (std::vector<std::string>{"refreshPermissions", "loadCatalogue"}));
  EXPECT_EQ(view_->implicitHeight(), 700);
  EXPECT_EQ(text("stepTitle4"), QStringLiteral("Download a transcription model"));
  EXPECT_TRUE(shown("enable4"));
  EXPECT_TRUE(shown("hotkeyCard"));
  EXPECT_FALSE(shown("typeAsYouSpeakCard"));
  EXPECT_EQ(text("finishButton"), QStringLiteral("Finish Later"));

  click("enable4");
  QCoreApplication::processEvents();
  click("answer0");
  EXPECT_FALSE(shown("enable4")) << "the ring replaces the button while downloading";
  services->endDownload();
  ASSERT_TRUE(platform::testing::waitUntil([&] { return shown("typeAsYouSpeakCard"); }));
  EXPECT_EQ(text("stepTitle4"), QStringLiteral("English, live"));
  EXPECT_EQ(model.sheetHeight(), 770);

  bool dismissed = false;
  QObject::connect(view_.get(), SIGNAL(dismissRequested()), &window_, SLOT(hide()));
  QObject::connect(&model, &SetupViewModel::dismissRequested, [&] { dismissed = true; });
  click("finishButton");
  EXPECT_TRUE(dismissed);
  EXPECT_EQ(services->calls.back(), "markSetupCompleted");
  view_.reset();
}

TEST_F(SetupViewQmlTest, TheOnboardingShowsEveryStepWholeAndShowsThatItScrolls) {
  auto services = std::make_shared<testing::FakeSetupServices>();
  services->values.models = {unifiedModel()};
  services->values.hotkey = HotKey::defaultHotKey();
  SetupViewModel model;
  model.setServices(services);
  ASSERT_NE(load("qrc:/ui/setup/SetupView.qml", &model), nullptr);
  ASSERT_TRUE(platform::testing::waitUntil([&] { return find("indicatorCard") != nullptr; }));
  QCoreApplication::processEvents();

  for (const char* title : {"stepTitle1", "stepTitle2", "stepTitle3", "stepTitle4"}) {
    EXPECT_FALSE(find(title)->property("truncated").toBool())
        << title << ": " << text(title).toStdString();
  }
  // The sheet holds more than it shows: the scroll bar stays, and the cards fade out above the
  // finish button until the end is reached.
  QQuickItem* scroller = find("setupScroller");
  ASSERT_NE(scroller, nullptr);
  const double overflow = scroller->property("contentHeight").toDouble() - scroller->height();
  ASSERT_GT(overflow, 0) << "the sheet at its height holds more than it shows";
  QObject* bar = find("setupScrollBar");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->property("policy").toInt(), 2) << "ScrollBar.AlwaysOn";
  EXPECT_TRUE(shown("setupScrollFade"));
  scroller->setProperty("contentY", overflow);
  EXPECT_FALSE(shown("setupScrollFade")) << "nothing more below";
  view_.reset();
}

TEST_F(SetupViewQmlTest, TheDiagnosticsPageLoadsByItsUrlAndShowsTheComparisonRows) {
  platform::testing::TemporaryFolder folder;
  auto services = std::make_shared<testing::FakeDiagnosticsServices>();
  services->folders.comparisonClip = folder / "comparison-clip.wav";
  CatalogueModel model = unifiedModel();
  model.isDownloaded = true;
  services->catalogue.models = {model};
  DiagnosticsViewModel viewModel;
  viewModel.setServices(services);
  ASSERT_NE(load("qrc:/ui/settings/diagnostics/DiagnosticsView.qml", &viewModel), nullptr);
  EXPECT_FALSE(shown("startComparison")) << "no clip, no buttons";

  const std::string sox = "sox -n -r 16000 -c 1 '" + services->folders.comparisonClip.string() +
                          "' synth 1.0 sine 440 2>/dev/null";
  ASSERT_EQ(std::system(sox.c_str()), 0);
  viewModel.appear();
  QCoreApplication::processEvents();
  ASSERT_TRUE(shown("startComparison"));
  EXPECT_TRUE(text("clipText").startsWith(QStringLiteral("0:01, ")));
  click("startComparison");
  EXPECT_TRUE(shown("stopComparison"));
  EXPECT_FALSE(shown("startComparison"));
  // Leaving the page stops the run.
  view_.reset();
  services->answerNext([]() -> ComparisonResult { throw std::runtime_error("cancelled"); });
  ASSERT_TRUE(platform::testing::waitUntil([&] { return viewModel.runTask()->isFinished(); }));
  EXPECT_EQ(viewModel.comparisonRows().at(0).error, "Stopped");
}

// Every item of `name` under `item`, by the visual tree.
void collect(QQuickItem* item, const QString& name, std::vector<QQuickItem*>& found) {
  if (item->objectName() == name) found.push_back(item);
  for (QQuickItem* child : item->childItems()) collect(child, name, found);
}

TEST_F(SetupViewQmlTest, DiagnosticsUnfinishedRowsLineUpAndEveryHeaderHasAGlyphThatDraws) {
  platform::testing::TemporaryFolder folder;
  auto services = std::make_shared<testing::FakeDiagnosticsServices>();
  services->folders.unfinishedFolder = folder / "Unfinished";
  std::filesystem::create_directories(services->folders.unfinishedFolder);
  // Two rows of different contents: one with a note beside it, one with none.
  for (const char* name : {"first", "second"}) {
    const std::string sox = "sox -q -n -r 16000 -c 1 -e floating-point -b 32 '" +
                            (services->folders.unfinishedFolder / name).string() +
                            ".wav' synth 2 sine 440 2>/dev/null";
    ASSERT_EQ(std::system(sox.c_str()), 0);
  }
  std::ofstream(services->folders.unfinishedFolder / "first.txt")
      << "Live typing seemed to miss words: 12 were heard, 9 were typed.";
  DiagnosticsViewModel viewModel;
  viewModel.setServices(services);
  ASSERT_NE(load("qrc:/ui/settings/diagnostics/DiagnosticsView.qml", &viewModel), nullptr);
  ASSERT_TRUE(platform::testing::waitUntil([&] {
    std::vector<QQuickItem*> rows;
    collect(view_.get(), QStringLiteral("unfinishedRow"), rows);
    return rows.size() == 2 && rows[1]->width() > 0;
  }));

  std::vector<QQuickItem*> buttons;
  collect(view_.get(), QStringLiteral("transcribeButton"), buttons);
  ASSERT_EQ(buttons.size(), 2u);
  const QPointF first = buttons[0]->mapToItem(view_.get(), QPointF());
  const QPointF second = buttons[1]->mapToItem(view_.get(), QPointF());
  EXPECT_EQ(first.x(), second.x()) << "the rows' buttons line up";
  EXPECT_EQ(buttons[0]->width(), buttons[1]->width());

  std::vector<QQuickItem*> headers;
  collect(view_.get(), QStringLiteral("sectionHeader"), headers);
  ASSERT_FALSE(headers.empty());
  for (QQuickItem* header : headers) {
    if (!header->isVisible()) continue;
    const std::string title = header->property("text").toString().toStdString();
    std::vector<QQuickItem*> glyphs;
    collect(header, QStringLiteral("sectionGlyph"), glyphs);
    ASSERT_EQ(glyphs.size(), 1u) << title;
    EXPECT_TRUE(glyphs[0]->isVisible()) << title;
    // The glyph's picture: an image that loaded, not an address that names nothing.
    bool loaded = false;
    for (QQuickItem* part : glyphs[0]->childItems()) {
      const QVariant status = part->property("status");
      if (status.isValid()) loaded = status.toInt() == 1;  // Image.Ready
    }
    EXPECT_TRUE(loaded) << title << ": " << glyphs[0]->property("name").toString().toStdString();
  }
  view_.reset();
}

TEST_F(SetupViewQmlTest, ThePagesTakeTheWindowsServicesFromTheContext) {
  // The view models' own properties have the services' names; the pages must still reach the
  // window's objects, not read their own empty properties back.
  QObject modelManager;
  QObject permissions;
  QObject coordinator;
  QQmlContext context(engine_.rootContext());
  context.setContextProperty(QStringLiteral("modelManager"), &modelManager);
  context.setContextProperty(QStringLiteral("permissions"), &permissions);
  context.setContextProperty(QStringLiteral("dictationCoordinator"), &coordinator);
  for (const char* url :
       {"qrc:/ui/setup/SetupView.qml", "qrc:/ui/settings/diagnostics/DiagnosticsView.qml"}) {
    SCOPED_TRACE(url);
    QQmlComponent component(&engine_, QUrl(QString::fromLatin1(url)));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    std::unique_ptr<QObject> view(component.create(&context));
    ASSERT_NE(view, nullptr);
    auto* viewModel = view->property("viewModel").value<QObject*>();
    ASSERT_NE(viewModel, nullptr);
    EXPECT_EQ(viewModel->property("modelManager").value<QObject*>(), &modelManager);
    EXPECT_EQ(viewModel->property("coordinator").value<QObject*>(), &coordinator);
  }
}

}  // namespace setup_view_qml_test
}  // namespace sayl
