#include "app/ui/indicator/indicator_overlay_window.h"
#include "app/ui/indicator/x11_pointer_motion.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/desktop/testing/test_window.h"
#include "platform/desktop/testing/window_manager.h"
#include "platform/desktop/testing/x11_test_environment.h"
#include "platform/testing/wait_until.h"

namespace sayl {
namespace indicator_overlay_window_x11_test {

const auto* const kIndicatorDisplay = platform::desktop::testing::useX11TestEnvironment();

using platform::desktop::testing::TestWindow;

// Runs the event loop until `done` holds; a loaded machine maps windows slowly.
template <typename Condition>
::testing::AssertionResult pumpUntil(Condition done, std::string_view what) {
  return platform::testing::waitUntil(done, what);
}

void pumpEvents(int milliseconds) {
  platform::testing::letEventsRunFor(std::chrono::milliseconds(milliseconds));
}

std::string commandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  std::array<char, 256> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe)) output += buffer.data();
  pclose(pipe);
  while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
  return output;
}

Display* testDisplay() {
  return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
}

// The window's top-left corner on the root window, as the X server has it.
QPoint rootPosition(QWindow& window) {
  int x = 0;
  int y = 0;
  ::Window child = 0;
  Display* display = testDisplay();
  XTranslateCoordinates(display, static_cast<::Window>(window.winId()), DefaultRootWindow(display),
                        0, 0, &x, &y, &child);
  return {x, y};
}

struct IndicatorDesktop : ::testing::Test {
  platform::desktop::testing::WindowManager windowManager;
  std::unique_ptr<TestWindow> beneath;

  void SetUp() override { beneath = std::make_unique<TestWindow>(); }

  std::unique_ptr<IndicatorOverlayWindow> showIndicator(OverlayPosition position) {
    auto model = std::make_unique<IndicatorModel>();
    model->setPosition(position);
    auto window = std::make_unique<IndicatorOverlayWindow>(std::move(model));
    window->model().setStatus(DictationIndicatorStatus::recording);
    window->setFollowsMouse(true);
    EXPECT_TRUE(pumpUntil([&window] { return window->window() && window->window()->isExposed(); },
                          "the indicator to be exposed"));
    pumpEvents(300);
    return window;
  }
};

TEST_F(IndicatorDesktop, ShowsWithoutTakingTheFocusAndLetsClicksThrough) {
  const std::string focusBefore = commandOutput("xdotool getwindowfocus");
  ASSERT_EQ(focusBefore, std::to_string(beneath->windowId()));
  auto indicator = showIndicator(OverlayPosition::top);
  ASSERT_NE(indicator->window(), nullptr);
  ASSERT_TRUE(indicator->window()->isVisible());
  EXPECT_EQ(commandOutput("xdotool getwindowfocus"), focusBefore);

  // No part of the window takes pointer input.
  int count = 0;
  int ordering = 0;
  XRectangle* input =
      XShapeGetRectangles(testDisplay(), static_cast<::Window>(indicator->window()->winId()),
                          ShapeInput, &count, &ordering);
  EXPECT_EQ(count, 0);
  if (input) XFree(input);
}

TEST_F(IndicatorDesktop, SitsAtTheTopOrBottomCentreOfTheWorkAreaCutToThePill) {
  for (const OverlayPosition position : {OverlayPosition::top, OverlayPosition::bottom}) {
    auto indicator = showIndicator(position);
    QQuickWindow* window = indicator->window();
    ASSERT_NE(window, nullptr);
    const QRect workArea = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(window->size(), QSize(163, 44));
    const int expectedY = position == OverlayPosition::top
                              ? workArea.y() + 12
                              : workArea.y() + workArea.height() - 16 - 44;
    EXPECT_TRUE(pumpUntil([&] { return rootPosition(*window).y() == expectedY; },
                          "the indicator to move into place"));
    const QPoint origin = rootPosition(*window);
    EXPECT_EQ(origin.x(), workArea.x() + (workArea.width() - 163) / 2);
    EXPECT_EQ(origin.y(), expectedY);

    // Without a compositor the window's shape is the capsule: its corners belong to what lies
    // beneath.
    int count = 0;
    int ordering = 0;
    EXPECT_TRUE(pumpUntil(
        [&] {
          XRectangle* shaped =
              XShapeGetRectangles(testDisplay(), static_cast<::Window>(window->winId()),
                                  ShapeBounding, &count, &ordering);
          if (shaped) XFree(shaped);
          return count > 1;
        },
        "the indicator's shape"));
    XRectangle* bounding = XShapeGetRectangles(
        testDisplay(), static_cast<::Window>(window->winId()), ShapeBounding, &count, &ordering);
    ASSERT_GT(count, 1);
    QRegion shape;
    for (int i = 0; i < count; ++i) {
      shape += QRect(bounding[i].x, bounding[i].y, bounding[i].width, bounding[i].height);
    }
    XFree(bounding);
    EXPECT_EQ(shape.boundingRect(), QRect(0, 0, 163, 44));
    EXPECT_FALSE(shape.contains(QPoint(0, 0)));
    EXPECT_FALSE(shape.contains(QPoint(162, 43)));
    EXPECT_TRUE(shape.contains(QPoint(81, 22)));
    EXPECT_TRUE(shape.contains(QPoint(22, 1)));
  }
}

TEST_F(IndicatorDesktop, HidesWithItsStatusAndStopsFollowing) {
  auto indicator = showIndicator(OverlayPosition::top);
  EXPECT_TRUE(indicator->followsMouse());
  indicator->model().setStatus(DictationIndicatorStatus::hidden);
  indicator->setFollowsMouse(false);
  EXPECT_TRUE(pumpUntil([&indicator] { return !indicator->window()->isVisible(); },
                        "the indicator to hide"));
  EXPECT_FALSE(indicator->window()->isVisible());
  EXPECT_FALSE(indicator->followsMouse());
  EXPECT_EQ(commandOutput("xdotool getwindowfocus"), std::to_string(beneath->windowId()));
}

TEST_F(IndicatorDesktop, HearsThePointerMoveOverOtherWindowsWithoutTakingIt) {
  int batches = 0;
  const auto motion = X11PointerMotion::start([&batches] { ++batches; });
  ASSERT_NE(motion, nullptr);
  // A device's movement, as a hand makes it (a warp of the pointer is no movement of a device).
  commandOutput("xdotool mousemove_relative 5 5");
  EXPECT_TRUE(pumpUntil([&batches] { return batches > 0; }, "the pointer's movement"));
  EXPECT_EQ(commandOutput("xdotool getwindowfocus"), std::to_string(beneath->windowId()));
}

}  // namespace indicator_overlay_window_x11_test
}  // namespace sayl
