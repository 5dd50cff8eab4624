#include "app/ui/indicator/indicator_overlay_window.h"
#include "app/ui/indicator/x11_pointer_motion.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// Stands in for a compositing manager for as long as it lives: it owns the screen's compositing
// selection and, when its blur is on, announces it on the root window, as the compositor's blur
// effect does while it is loaded.
class StandInCompositor {
 public:
  explicit StandInCompositor(bool blurs)
      : display_(testDisplay()),
        owner_(XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0)),
        selection_(XInternAtom(display_, "_NET_WM_CM_S0", False)),
        announcement_(XInternAtom(display_, "_KDE_NET_WM_BLUR_BEHIND_REGION", False)) {
    XSetSelectionOwner(display_, selection_, owner_, CurrentTime);
    if (blurs) {
      const long none = 0;
      XChangeProperty(display_, DefaultRootWindow(display_), announcement_, XA_CARDINAL, 32,
                      PropModeReplace, reinterpret_cast<const unsigned char*>(&none), 1);
    }
    XSync(display_, False);
  }
  ~StandInCompositor() {
    stopBlurring();
    XSetSelectionOwner(display_, selection_, None, CurrentTime);
    XDestroyWindow(display_, owner_);
    XSync(display_, False);
  }
  StandInCompositor(const StandInCompositor&) = delete;
  StandInCompositor& operator=(const StandInCompositor&) = delete;

  // The blur effect is unloaded: its announcement goes.
  void stopBlurring() {
    XDeleteProperty(display_, DefaultRootWindow(display_), announcement_);
    XSync(display_, False);
  }

 private:
  Display* display_;
  ::Window owner_;
  Atom selection_;
  Atom announcement_;
};

// The region a window asks the compositor to blur behind, from its rectangles; none when it asks
// for nothing.
std::optional<QRegion> blurRequest(QWindow& window) {
  Display* display = testDisplay();
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  const int status =
      XGetWindowProperty(display, static_cast<::Window>(window.winId()),
                         XInternAtom(display, "_KDE_NET_WM_BLUR_BEHIND_REGION", False), 0, 65536,
                         False, XA_CARDINAL, &type, &format, &count, &remaining, &data);
  if (status != Success || type != XA_CARDINAL || format != 32) {
    if (data) XFree(data);
    return std::nullopt;
  }
  const auto* values = reinterpret_cast<const long*>(data);
  QRegion region;
  for (unsigned long i = 0; i + 3 < count; i += 4) {
    region += QRect(static_cast<int>(values[i]), static_cast<int>(values[i + 1]),
                    static_cast<int>(values[i + 2]), static_cast<int>(values[i + 3]));
  }
  XFree(data);
  return region;
}

// The pill's capsule as the window's pixels hold it: its rounded ends leave the corners out.
void expectCapsule(const QRegion& region, const QRect& pill) {
  EXPECT_TRUE(region.contains(pill.center()));
  EXPECT_TRUE(region.contains(QPoint(pill.left() + 22, pill.top() + 1)));
  EXPECT_FALSE(region.contains(pill.topLeft()));
  EXPECT_FALSE(region.contains(pill.bottomRight()));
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

struct BlurCase {
  const char* name;
  bool compositing;
  bool blurOffered;
};

// Where the compositor offers it, the window asks for the blur behind its glass (the pill and the
// bubble, with their rounded ends), keeps the request in step with their size, and withdraws it
// once the offer is gone. Elsewhere it asks for nothing.
TEST_F(IndicatorDesktop, AsksForTheBlurBehindItsGlassWhereTheCompositorOffersIt) {
  const BlurCase cases[] = {
      {"no compositor", false, false},
      {"a compositor without blur", true, false},
      {"a compositor that blurs", true, true},
  };
  for (const BlurCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<StandInCompositor> compositor;
    if (c.compositing) compositor.emplace(c.blurOffered);
    auto indicator = showIndicator(OverlayPosition::top);
    QQuickWindow* window = indicator->window();
    ASSERT_NE(window, nullptr);
    if (!c.blurOffered) {
      EXPECT_EQ(blurRequest(*window), std::nullopt);
      continue;
    }
    ASSERT_TRUE(pumpUntil([&] { return blurRequest(*window).has_value(); }, "the blur request"));
    QRegion region = *blurRequest(*window);
    EXPECT_EQ(region.boundingRect(), QRect(0, 0, 163, 44));
    expectCapsule(region, QRect(0, 0, 163, 44));

    // A failure whose words need more room widens the pill.
    indicator->model().setFailure(DictationFailure::microphoneDisconnected);
    indicator->model().setStatus(DictationIndicatorStatus::failed);
    EXPECT_TRUE(pumpUntil(
        [&] {
          return window->width() > 163 && blurRequest(*window).value_or(QRegion()).boundingRect() ==
                                              QRect(0, 0, window->width(), 44);
        },
        "the request to widen with the pill"));
    region = *blurRequest(*window);
    expectCapsule(region, QRect(0, 0, window->width(), 44));

    // The live words' bubble, below the pill, is glass too.
    indicator->model().setStatus(DictationIndicatorStatus::recording);
    indicator->model().setLiveTranscript(QStringLiteral("Please send the report to Anna"));
    EXPECT_TRUE(pumpUntil(
        [&] {
          const QRect bounds = blurRequest(*window).value_or(QRegion()).boundingRect();
          return window->height() > 44 + 8 && bounds.height() == window->height();
        },
        "the request to take in the bubble"));
    region = *blurRequest(*window);
    const int bubbleTop = 44 + 8;
    EXPECT_TRUE(region.contains(QPoint(window->width() / 2, (bubbleTop + window->height()) / 2)));
    EXPECT_FALSE(region.contains(QPoint(window->width() / 2, bubbleTop - 4))) << "between them";

    // The compositor's blur goes away: the next showing withdraws the request.
    compositor->stopBlurring();
    indicator->model().setStatus(DictationIndicatorStatus::hidden);
    ASSERT_TRUE(pumpUntil([&] { return !window->isVisible(); }, "the indicator to hide"));
    indicator->model().setStatus(DictationIndicatorStatus::recording);
    EXPECT_TRUE(pumpUntil([&] { return !blurRequest(*window).has_value(); },
                          "the request to be withdrawn"));
  }
}

// A window left at another size than its view's, by a late answer to an older request or by
// another client, asks once more for the view's size.
TEST_F(IndicatorDesktop, LeftAtAnotherSizeItAsksOnceMoreForItsViews) {
  auto indicator = showIndicator(OverlayPosition::top);
  QQuickWindow* window = indicator->window();
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(window->size(), QSize(163, 44));
  std::vector<int> heights;
  QObject::connect(window, &QWindow::heightChanged,
                   [&heights](int height) { heights.push_back(height); });
  const auto id = static_cast<::Window>(window->winId());
  XResizeWindow(testDisplay(), id, 300, 60);
  XFlush(testDisplay());
  ASSERT_TRUE(pumpUntil([&] { return std::count(heights.begin(), heights.end(), 60) > 0; },
                        "the window to hear of the other size"));
  const auto serverSize = [&] {
    ::Window root = 0;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    XGetGeometry(testDisplay(), id, &root, &x, &y, &width, &height, &border, &depth);
    return QSize(static_cast<int>(width), static_cast<int>(height));
  };
  EXPECT_TRUE(
      pumpUntil([&] { return window->size() == QSize(163, 44) && serverSize() == QSize(163, 44); },
                "the window to take its view's size again"))
      << "stayed " << window->width() << "x" << window->height();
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
