// What the animated views keep while they animate, drawn as a machine without a graphics driver
// draws them (Mesa's software OpenGL on an X server): a few thousand frames, each showing a moment
// none before it showed, must leave the process's anonymous memory where it was.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "app/settings/visualizer_style.h"
#include "app/ui/indicator/indicator_model.h"
#include "app/ui/main/testing/main_window_scene.h"
#include "app/ui/testing/animation_frames.h"
#include "app/ui/ui_types.h"
#include "platform/desktop/testing/x11_test_environment.h"
#include "platform/testing/wait_until.h"

namespace sayl {
namespace animation_memory_x11_test {

// Before the application starts: the renderer the application takes without a graphics driver,
// and motion on, since what moving pictures keep is the point.
const bool kSoftwareOpenGl = [] {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  setenv("QSG_RHI_BACKEND", "opengl", 1);
  unsetenv("SAYL_FORCE_REDUCE_MOTION");
  return true;
}();
const auto* const kDisplay = platform::desktop::testing::useX11TestEnvironment();

// Frames drawn before the first reading, for what is made once (pipelines, glyphs, layers) and
// for the script engine's heap to reach its size; then the frames measured.
constexpr long kSettleFrames = 400;
constexpr long kMeasuredFrames = 3000;
// The growth allowed over the measured frames. The views that hold nothing moved by 1.3 MB at
// most over them; the orb that kept a gradient texture per frame grew by 270 MB and more.
constexpr long kMarginKilobytes = 8 * 1024;

struct Case {
  const char* name;
  // A scene of the shared views, or else the main window in `mainWindow`.
  const char* scene;
  QSize size;
  VisualizerStyle style = VisualizerStyle::bars;
  std::optional<testing::MainWindowScene> mainWindow;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const QSize kMainWindowSize(520, 680);
const QSize kIndicatorSize(260, 64);

const Case kMainWindowCases[] = {
    {"idle", nullptr, kMainWindowSize, {}, testing::MainWindowScene::idle},
    {"recording", nullptr, kMainWindowSize, {}, testing::MainWindowScene::recording},
};

const Case kOrbCases[] = {
    {"orb", "SaylOrb { diameter: 128 }", {224, 224}, {}, {}},
    {"writingOrb", "SaylOrbWriting { diameter: 84 }", {160, 200}, {}, {}},
    {"shimmerLabel", "ShimmerLabel { text: 'Transcribing' }", {160, 40}, {}, {}},
};

constexpr const char* kIndicatorScene = "RecordingIndicatorView { model: indicatorModel }";
const Case kIndicatorCases[] = {
    {"bars", kIndicatorScene, kIndicatorSize, VisualizerStyle::bars, {}},
    {"ember", kIndicatorScene, kIndicatorSize, VisualizerStyle::ember, {}},
    {"tide", kIndicatorScene, kIndicatorSize, VisualizerStyle::tide, {}},
    {"aurora", kIndicatorScene, kIndicatorSize, VisualizerStyle::aurora, {}},
    {"lumen", kIndicatorScene, kIndicatorSize, VisualizerStyle::lumen, {}},
};

class AnimationMemory : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    registerUiTypes();
    indicator.setStatus(DictationIndicatorStatus::recording);
    indicator.setStyle(GetParam().style);
    engine.rootContext()->setContextProperty(QStringLiteral("indicatorModel"), &indicator);
  }

  void TearDown() override {
    if (scene) scene->setParentItem(nullptr);
  }

  // The case's view; null, with the errors said, when it does not load.
  std::unique_ptr<QQuickItem> load(const Case& c) {
    if (c.mainWindow) {
      std::unique_ptr<QQuickItem> view = mainWindowStage.loadView();
      mainWindowStage.enter(*c.mainWindow);
      return view;
    }
    QQmlComponent component(&engine);
    component.setData(QByteArray("import QtQuick\nimport \"qrc:/ui/design\"\n"
                                 "import \"qrc:/ui/motion\"\nimport \"qrc:/ui/indicator\"\n") +
                          c.scene,
                      QUrl(QStringLiteral("qrc:/ui/AnimationProbe.qml")));
    std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem*>(component.create()));
    if (!view) ADD_FAILURE() << component.errorString().toStdString();
    return view;
  }

  IndicatorModel indicator;
  QQmlEngine engine;
  // Made before any view loads, as it sets the main window's model.
  testing::MainWindowStage mainWindowStage{engine};
  QQuickWindow window;
  std::unique_ptr<QQuickItem> scene;
};

TEST_P(AnimationMemory, AnimatingKeepsNothing) {
  const Case& c = GetParam();
  scene = load(c);
  ASSERT_NE(scene, nullptr);
  scene->setSize(c.size);
  window.setColor(Qt::black);
  window.resize(c.size);
  scene->setParentItem(window.contentItem());
  window.show();
  ASSERT_TRUE(platform::testing::waitUntil([&] { return window.isExposed(); }, "the window"));
  testing::AnimationFrames frames(window);
  ASSERT_TRUE(frames.draw(1)) << "no frame was drawn";
  if (window.rendererInterface()->graphicsApi() != QSGRendererInterface::OpenGL) {
    GTEST_SKIP() << "this build draws without OpenGL, where the textures in question are not made";
  }
  ASSERT_TRUE(frames.draw(kSettleFrames));
  engine.collectGarbage();
  const long before = testing::anonymousMemoryKilobytes();
  ASSERT_GT(before, 0);
  ASSERT_TRUE(frames.draw(kMeasuredFrames));
  engine.collectGarbage();
  const long after = testing::anonymousMemoryKilobytes();
  EXPECT_LT(after - before, kMarginKilobytes)
      << c.name << " grew from " << before << " to " << after << " kB over " << kMeasuredFrames
      << " frames";
  std::cout << c.name << ": " << after - before << " kB over " << kMeasuredFrames << " frames\n";
}

const auto kCaseName = [](const auto& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(MainWindow, AnimationMemory, ::testing::ValuesIn(kMainWindowCases),
                         kCaseName);
INSTANTIATE_TEST_SUITE_P(Orb, AnimationMemory, ::testing::ValuesIn(kOrbCases), kCaseName);
INSTANTIATE_TEST_SUITE_P(Indicator, AnimationMemory, ::testing::ValuesIn(kIndicatorCases),
                         kCaseName);

}  // namespace animation_memory_x11_test
}  // namespace sayl
