#include <gtest/gtest.h>

#include <QEasingCurve>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTest>

#include <memory>

#include "app/ui/design/glyph_catalog.h"
#include "app/ui/indicator/indicator_model.h"
#include "app/ui/ui_types.h"

namespace sayl {
namespace ui_components_test {

std::unique_ptr<QObject> createComponent(QQmlEngine& engine, const char* url, std::string& errors) {
  QQmlComponent component(&engine, QUrl(QString::fromUtf8(url)));
  std::unique_ptr<QObject> object(component.create());
  errors = component.errorString().toStdString();
  return object;
}

TEST(UiComponents, EverySharedViewLoads) {
  registerUiTypes();
  QQmlEngine engine;
  for (const char* url : {"qrc:/ui/design/SaylBackdrop.qml",
                          "qrc:/ui/design/SaylWordmark.qml",
                          "qrc:/ui/design/SaylEmptyState.qml",
                          "qrc:/ui/design/SaylActionCapsule.qml",
                          "qrc:/ui/design/SaylCapsuleButton.qml",
                          "qrc:/ui/motion/ShimmerLabel.qml",
                          "qrc:/ui/motion/WritingLinesIndicator.qml",
                          "qrc:/ui/main/ChangelogView.qml",
                          "qrc:/ui/design/SaylOrb.qml",
                          "qrc:/ui/design/SaylOrbWriting.qml",
                          "qrc:/ui/design/SymbolImage.qml",
                          "qrc:/ui/design/TranscriptReveal.qml",
                          "qrc:/ui/motion/StageTransition.qml",
                          "qrc:/ui/motion/WindowBoundClock.qml",
                          "qrc:/ui/motion/OnScreenClock.qml",
                          "qrc:/ui/design/ShiftUpLayout.qml",
                          "qrc:/ui/design/WindowChromeOverflowFix.qml",
                          "qrc:/ui/design/DownloadProgressRing.qml",
                          "qrc:/ui/design/FilterChip.qml",
                          "qrc:/ui/design/ActiveFilterChipsRow.qml",
                          "qrc:/ui/design/RatingIndicator.qml",
                          "qrc:/ui/design/StarRatingView.qml"}) {
    std::string errors;
    const auto object = createComponent(engine, url, errors);
    EXPECT_NE(object, nullptr) << url << ": " << errors;
  }
}

TEST(UiComponents, TheIndicatorViewShowsItsModel) {
  registerUiTypes();
  QQmlEngine engine;
  IndicatorModel model;
  model.setStatus(DictationIndicatorStatus::failed);
  model.setLiveTranscript(QStringLiteral("<img src=x> <b>bold</b>"));
  engine.rootContext()->setContextProperty(QStringLiteral("indicatorModel"), &model);
  QQmlComponent component(&engine);
  component.setData(
      "import QtQuick\n"
      "RecordingIndicatorView { model: indicatorModel }\n",
      QUrl(QStringLiteral("qrc:/ui/indicator/Probe.qml")));
  std::unique_ptr<QObject> view(component.create());
  ASSERT_NE(view, nullptr) << component.errorString().toStdString();
  auto* pill = view->findChild<QQuickItem*>(QStringLiteral("pill"));
  ASSERT_NE(pill, nullptr);
  EXPECT_EQ(pill->property("width").toDouble(), 163);
  EXPECT_EQ(pill->property("height").toDouble(), 44);
  auto* transcript = view->findChild<QQuickItem*>(QStringLiteral("transcript"));
  ASSERT_NE(transcript, nullptr);
  // User text is shown as it stands, never as markup.
  EXPECT_EQ(transcript->property("textFormat").toInt(), 0 /* Text.PlainText */);
  EXPECT_EQ(transcript->property("text").toString(), QStringLiteral("<img src=x> <b>bold</b>"));
  EXPECT_EQ(pill->property("visible").toBool(), true);
}

TEST(UiComponents, TheSharedSpringsReachQml) {
  registerUiTypes();
  QQmlEngine engine;
  QQmlComponent component(&engine);
  component.setData(
      "import QtQuick\nimport Sayl.Ui\n"
      "QtObject { property int duration: Motion.pressDuration;"
      " property var curve: Motion.press }\n",
      QUrl());
  std::unique_ptr<QObject> object(component.create());
  ASSERT_NE(object, nullptr) << component.errorString().toStdString();
  EXPECT_GT(object->property("duration").toInt(), 300);
  EXPECT_EQ(object->property("curve").value<QEasingCurve>().type(), QEasingCurve::Custom);
}

// The item of the QML `source`, resolved among the design's files, shown in `window` at 200 by
// 100; null, with a failure, when it does not load or show.
std::unique_ptr<QQuickItem> showInWindow(QQmlEngine& engine, QQuickWindow& window,
                                         const char* source) {
  window.resize(200, 100);
  QQmlComponent component(&engine);
  component.setData(source, QUrl(QStringLiteral("qrc:/ui/design/Probe.qml")));
  std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem*>(component.create()));
  EXPECT_NE(item, nullptr) << component.errorString().toStdString();
  if (!item) return nullptr;
  item->setParentItem(window.contentItem());
  window.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  return item;
}

TEST(UiComponents, ACapsuleButtonTakesClicksOnlyInsideItsRoundedShape) {
  registerUiTypes();
  QQmlEngine engine;
  QQuickWindow window;
  const auto button =
      showInWindow(engine, window,
                   "import QtQuick\nimport Sayl.Ui\n"
                   "SaylCapsuleButton { x: 20; y: 20; width: 120; height: 40; text: \"Copy\" }\n");
  ASSERT_NE(button, nullptr);
  QSignalSpy clicks(button.get(), SIGNAL(clicked()));

  struct Case {
    QPoint at;  // in the button
    bool takes;
  };
  const Case cases[] = {
      {{60, 20}, true},    // the middle
      {{3, 20}, true},     // the tip of the left end
      {{117, 20}, true},   // the tip of the right end
      {{2, 2}, false},     // beside the left end's curve
      {{118, 38}, false},  // beside the right end's curve
      {{20, 1}, true},     // the straight top edge
  };
  for (const Case& c : cases) {
    clicks.clear();
    QTest::mouseClick(&window, Qt::LeftButton, {}, c.at + QPoint(20, 20));
    EXPECT_EQ(clicks.count(), c.takes ? 1 : 0) << c.at.x() << "," << c.at.y();
  }
}

// Where no shader runs (the software renderer, which the offscreen platform takes too), the
// floating capsule's material is a flat fill of its tint, nearly opaque, and blurs nothing.
TEST(UiComponents, WithoutShadersTheMaterialIsAFlatFill) {
  registerUiTypes();
  QQmlEngine engine;
  QQuickWindow window;
  const auto scene = showInWindow(
      engine, window,
      "import QtQuick\nimport Sayl.Ui\n"
      "Rectangle { id: ground; width: 200; height: 100; color: 'black'\n"
      "  SaylActionCapsule { x: 20; y: 20; width: 160; height: 40; beneath: [ground] } }\n");
  ASSERT_NE(scene, nullptr);
  if (window.rendererInterface()->graphicsApi() != QSGRendererInterface::Software) {
    GTEST_SKIP() << "this renderer runs shaders";
  }
  const QImage drawn = window.grabWindow();
  // White at 0.82 over black.
  EXPECT_NEAR(qGray(drawn.pixel(100, 40)), 209, 3);
  EXPECT_EQ(scene->findChild<QQuickItem*>(QStringLiteral("blurredMaterial")), nullptr);
}

// Every glyph the main window, the history and the indicator name must draw: a name mapped to a
// picture that is not in the resources leaves an empty button.
TEST(UiComponents, EveryGlyphTheWindowsNameDraws) {
  for (const char* name : {"line.3.horizontal.decrease.circle",
                           "line.3.horizontal.decrease.circle.fill",
                           "tray.full",
                           "checkmark",
                           "xmark.circle",
                           "doc.text",
                           "star.slash",
                           "pencil",
                           "ellipsis.circle",
                           "sayl.history",
                           "sayl.note",
                           "sayl.keyboard",
                           "star",
                           "star.fill",
                           "trash",
                           "doc.on.doc",
                           "chevron.left",
                           "gearshape",
                           "xmark",
                           "magnifyingglass",
                           "square.and.arrow.up",
                           "exclamationmark.triangle",
                           "exclamationmark.circle.fill",
                           "sayl.mic.fill",
                           "sayl.sparkles"}) {
    const QUrl url = GlyphCatalog::glyphImage(QString::fromUtf8(name));
    ASSERT_FALSE(url.isEmpty()) << name;
    const QSvgRenderer picture(QLatin1Char(':') + url.path());
    EXPECT_TRUE(picture.isValid()) << name << " -> " << url.toString().toStdString();
    EXPECT_EQ(picture.viewBox(), QRect(0, 0, 16, 16)) << name;
  }
}

}  // namespace ui_components_test
}  // namespace sayl
