#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/ui/ui_types.h"
#include "app/ui/visualizer/level_display_item.h"
#include "app/ui/visualizer/testing/test_level_log.h"

namespace sayl {
namespace visualizer_views_test {

std::unique_ptr<QQuickItem> loadQml(QQmlEngine& engine, const char* source) {
  QQmlComponent component(&engine);
  component.setData(source, QUrl(QStringLiteral("qrc:/ui/visualizer/Probe.qml")));
  std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem*>(component.create()));
  EXPECT_NE(item, nullptr) << component.errorString().toStdString();
  return item;
}

TEST(VisualizerViews, AColourStyleDrawsThroughItsShaderAndBarsDoNot) {
  registerUiTypes();
  QQmlEngine engine;
  auto root = loadQml(engine,
                      "import QtQuick\nimport Sayl.Ui\n"
                      "LevelDisplay { width: 118; height: 34; style: \"tide\" }\n");
  ASSERT_NE(root, nullptr);
  auto* display = qobject_cast<LevelDisplayItem*>(root.get());
  ASSERT_NE(display, nullptr);
  ASSERT_NE(display->shaderItem(), nullptr);
  EXPECT_EQ(display->shaderItem()->size(), QSizeF(118, 34));
  EXPECT_TRUE(display->shaderItem()
                  ->property("fragmentShader")
                  .toUrl()
                  .toString()
                  .endsWith("tide.frag.qsb"));
  display->setStyle(QStringLiteral("bars"));
  EXPECT_EQ(display->shaderItem(), nullptr);
}

TEST(VisualizerViews, TheStagesSheenAndGlowFollowItsCorners) {
  registerUiTypes();
  QQmlEngine engine;
  struct Case {
    double cornerRadius;
    double sheen;
  };
  for (const Case c : {Case{12, 12}, Case{24, 18}}) {
    const QByteArray source =
        "import QtQuick\nItem { width: 400; height: 200\n"
        "  StageGlow { objectName: 'glow'; stage: stage; tint: 'red'; color: 'blue' }\n"
        "  VisualizerStage { id: stage; x: 20; y: 10; width: 300; height: 96; cornerRadius: " +
        QByteArray::number(c.cornerRadius) + " } }\n";
    auto root = loadQml(engine, source.constData());
    ASSERT_NE(root, nullptr);
    auto* sheen = root->findChild<QQuickItem*>(QStringLiteral("sheen"));
    ASSERT_NE(sheen, nullptr);
    EXPECT_EQ(sheen->height(), c.sheen);
    auto* glow = root->findChild<QQuickItem*>(QStringLiteral("glow"));
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(QRectF(glow->x(), glow->y(), glow->width(), glow->height()),
              QRectF(20.5, 10.5, 299, 95));
    auto* shape = root->findChild<QQuickItem*>(QStringLiteral("glowShape"));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->property("radius").toDouble(), c.cornerRadius - 0.5);
  }
}

// The level log that displays write to, in a folder of the test's own.
class LevelLogFixture : public ::testing::Test {
 protected:
  int writtenLines() { return static_cast<int>(log_.lines().size()); }

  testing::TestLevelLog log_;
};

// Redraws of a display showing a live meter: a fresh frame each time, as a recording gives.
void showMeter(LevelDisplayItem& display, int frames) {
  for (int frame = 1; frame <= frames; ++frame) {
    display.setProperty("level", 0.05 + 0.02 * (frame % 7));
    display.setProperty("peak", 0.1);
    display.setProperty("speechBandShare", 0.8);
    display.setProperty("sampleSequence", frame);
    display.step(1000.0 + frame * 0.033);
  }
}

// A channel given to a display is held and nothing more: the display's meter is the values
// handed to it, with a channel or without.
TEST(VisualizerViews, ALiveMeterChannelIsHeldButTheMeterComesFromTheGivenValues) {
  registerUiTypes();
  QQmlEngine engine;
  auto root = loadQml(engine,
                      "import QtQuick\nimport Sayl.Ui\nItem {\n"
                      "  LevelDisplay { objectName: 'plain'; width: 118; height: 34 }\n"
                      "  LevelDisplay { objectName: 'given'; width: 118; height: 34;"
                      " liveMeter: LiveMeterChannel {} } }\n");
  ASSERT_NE(root, nullptr);
  auto* plain = root->findChild<LevelDisplayItem*>(QStringLiteral("plain"));
  auto* given = root->findChild<LevelDisplayItem*>(QStringLiteral("given"));
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(given, nullptr);
  EXPECT_EQ(plain->liveMeter(), nullptr);
  ASSERT_NE(given->liveMeter(), nullptr);
  EXPECT_EQ(given->property("liveMeter").value<LiveMeterChannel*>(), given->liveMeter());

  showMeter(*plain, 60);
  showMeter(*given, 60);
  EXPECT_EQ(given->engine().levelStats().samples, plain->engine().levelStats().samples);
  EXPECT_GT(given->engine().smoothDrive(), 0.0f);
  EXPECT_NEAR(given->engine().smoothDrive(), plain->engine().smoothDrive(), 1e-4);
  EXPECT_NEAR(given->engine().instantDrive(), plain->engine().instantDrive(), 1e-4);

  // A channel that goes away leaves no dangling handle behind.
  auto channel = std::make_unique<LiveMeterChannel>();
  plain->setLiveMeter(channel.get());
  EXPECT_EQ(plain->liveMeter(), channel.get());
  channel.reset();
  EXPECT_EQ(plain->liveMeter(), nullptr);
}

struct EndingCase {
  const char* name;
  bool logsLevels;
  int frames;
  std::function<void(std::unique_ptr<QQuickItem>&)> end;
  int lines;
  // Once the display is gone too: a line is written once.
  int linesAtTheEnd;
};

// A display stops being shown when the recording it showed ends: its utterance's line is written
// then, since nothing redraws it to find its meter still. Too few samples make no line, and a
// display that does not log (the settings' preview) never writes.
TEST_F(LevelLogFixture, AnUtterancesLineIsWrittenWhenItsDisplayStopsShowing) {
  registerUiTypes();
  QQmlEngine engine;
  const auto hide = [](std::unique_ptr<QQuickItem>& root) { root->setVisible(false); };
  const auto hideParent = [](std::unique_ptr<QQuickItem>& root) {
    root->childItems().front()->setVisible(false);
  };
  const auto destroy = [](std::unique_ptr<QQuickItem>& root) { root.reset(); };
  const auto keepShowing = [](std::unique_ptr<QQuickItem>&) {};
  const EndingCase cases[] = {
      {"hidden", true, 60, hide, 1, 1},
      {"hidden with what holds it", true, 60, hideParent, 1, 1},
      {"gone", true, 60, destroy, 1, 1},
      {"still shown, recording on", true, 60, keepShowing, 0, 1},
      {"hidden after too few samples", true, 39, hide, 0, 0},
      {"hidden, not logging", false, 60, hide, 0, 0},
  };
  for (const EndingCase& c : cases) {
    const int before = writtenLines();
    const QByteArray source = QByteArray("import QtQuick\nimport Sayl.Ui\nItem { Item {\n") +
                              "  LevelDisplay { objectName: 'display'; width: 118; height: 34;" +
                              " logsLevels: " + (c.logsLevels ? "true" : "false") + " } } }\n";
    auto root = loadQml(engine, source.constData());
    ASSERT_NE(root, nullptr);
    auto* display = root->findChild<LevelDisplayItem*>(QStringLiteral("display"));
    ASSERT_NE(display, nullptr);
    showMeter(*display, c.frames);
    c.end(root);
    EXPECT_EQ(writtenLines() - before, c.lines) << c.name;
    root.reset();
    EXPECT_EQ(writtenLines() - before, c.linesAtTheEnd) << c.name << ", then gone";
  }
}

// A closed window keeps its items visible, yet a display in it shows nothing: its utterance's
// line is written as the window closes, it stops redrawing, and counts nothing while closed, so
// a dictation made with the main window closed gets the indicator's line alone.
TEST_F(LevelLogFixture, ADisplayStopsShowingWhenItsWindowCloses) {
  registerUiTypes();
  QQmlEngine engine;
  auto root = loadQml(engine,
                      "import QtQuick\nimport Sayl.Ui\nItem { LevelDisplay { objectName: "
                      "'display'; width: 118; height: 34; logsLevels: true } }\n");
  ASSERT_NE(root, nullptr);
  auto* display = root->findChild<LevelDisplayItem*>(QStringLiteral("display"));
  ASSERT_NE(display, nullptr);
  QQuickWindow window;
  root->setParentItem(window.contentItem());
  window.show();
  ASSERT_TRUE(display->running());

  showMeter(*display, 60);
  window.hide();
  EXPECT_EQ(writtenLines(), 1);
  EXPECT_FALSE(display->running());
  EXPECT_TRUE(display->isVisible()) << "the item itself stays visible";

  window.show();
  EXPECT_TRUE(display->running());
  EXPECT_EQ(display->engine().levelStats().samples, 0) << "shown again, it starts afresh";
  root.reset();
  EXPECT_EQ(writtenLines(), 1);
}

}  // namespace visualizer_views_test
}  // namespace sayl
