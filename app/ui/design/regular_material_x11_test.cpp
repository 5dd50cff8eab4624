// The regular material as a window draws it on an X server, through OpenGL where the machine has
// it (Mesa's software OpenGL here): what it blurs, when it redraws, and what it leaves alone.
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/ui/ui_types.h"
#include "platform/desktop/testing/x11_test_environment.h"

namespace sayl {
namespace regular_material_x11_test {

const auto* const kMaterialDisplay = platform::desktop::testing::useX11TestEnvironment();

// A white ground with a black bar across it, top to bottom, and the material over part of it.
constexpr const char* kScene = R"(
import QtQuick
import "qrc:/ui/design"
Item {
    width: 300
    height: 120
    Rectangle { id: ground; anchors.fill: parent; color: "white" }
    Item {
        id: content
        anchors.fill: parent
        Rectangle { objectName: "bar"; x: 250; width: 8; height: parent.height; color: "black" }
    }
    RegularMaterial {
        objectName: "material"
        x: 20
        y: 40
        width: 200
        height: 40
        radius: 20
        beneath: [ground, content]
    }
}
)";

class RegularMaterialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerUiTypes();
    window.resize(300, 120);
    window.show();
  }

  void TearDown() override {
    if (scene) scene->setParentItem(nullptr);
  }

  // Shows the scene afresh.
  void load() {
    QQmlComponent component(&engine);
    component.setData(kScene, QUrl(QStringLiteral("qrc:/ui/design/MaterialProbe.qml")));
    if (scene) scene->setParentItem(nullptr);
    scene.reset(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_NE(scene, nullptr) << component.errorString().toStdString();
    scene->setParentItem(window.contentItem());
  }

  QQuickItem* item(const char* name) const {
    return scene->findChild<QQuickItem*>(QString::fromLatin1(name));
  }

  // The grey level the window shows at (x, 60), the material's middle row.
  int greyAt(int x) { return qGray(window.grabWindow().pixel(x, 60)); }

  bool runsShaders() const {
    return window.rendererInterface()->graphicsApi() != QSGRendererInterface::Software;
  }

  QQmlEngine engine;
  QQuickWindow window;
  std::unique_ptr<QQuickItem> scene;
};

// The bar shows through blurred: darkest over it, fainter beside it, gone far from it, and never
// as dark as the bar itself; whichever of the two moved to bring them together.
TEST_F(RegularMaterialTest, BlursWhatComesBeneathItHoweverItCameThere) {
  if (!runsShaders()) GTEST_SKIP() << "the software renderer runs no shaders";
  struct Case {
    const char* name;
    std::function<void(QQuickItem& bar, QQuickItem& material)> bringTogether;
  };
  const Case cases[] = {
      {"the bar moves beneath", [](QQuickItem& bar, QQuickItem&) { bar.setX(116); }},
      {"the material moves over", [](QQuickItem&, QQuickItem& material) { material.setX(154); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(load());
    QQuickItem* bar = item("bar");
    QQuickItem* material = item("material");
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(material, nullptr);
    const int alone = greyAt(120);
    c.bringTogether(*bar, *material);
    const int barMiddle = static_cast<int>(bar->x()) + 4;
    const int over = greyAt(barMiddle);
    const int beside = greyAt(barMiddle + 10);
    const int far = greyAt(barMiddle - 50);
    EXPECT_GT(over, 120) << "the bar shows unblurred";
    EXPECT_LT(over, beside - 2);
    EXPECT_LT(beside, far - 2) << "the bar does not spread: nothing is blurred";
    EXPECT_NEAR(far, alone, 2);
  }
}

}  // namespace regular_material_x11_test
}  // namespace sayl
