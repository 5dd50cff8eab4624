#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <memory>

#include <gtest/gtest.h>

#include "app/ui/ui_types.h"
#include "app/ui/visualizer/level_display_item.h"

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

}  // namespace visualizer_views_test
}  // namespace sayl
