#include "app/shell/testing/screen_image.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>

#include "platform/input/x11/x11_errors.h"
#include "platform/input/x11/x11_window_property.h"

namespace sayl::testing {
namespace {

using platform::input::x11::X11ErrorTrap;

struct Screen {
  int width = 0;
  int height = 0;
};

Screen screenOf(Display* display) {
  return {DisplayWidth(display, DefaultScreen(display)),
          DisplayHeight(display, DefaultScreen(display))};
}

ScreenArea cutToScreen(ScreenArea area, Screen screen) {
  const int left = std::clamp(area.x, 0, screen.width);
  const int top = std::clamp(area.y, 0, screen.height);
  const int right = std::clamp(area.x + area.width, left, screen.width);
  const int bottom = std::clamp(area.y + area.height, top, screen.height);
  return {left, top, right - left, bottom - top};
}

std::optional<ScreenArea> viewableBelow(Display* display, Window parent, std::string_view name,
                                        Atom utf8) {
  Window root = None;
  Window parentOfParent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, parent, &root, &parentOfParent, &children, &count) == 0) {
    return std::nullopt;
  }
  const std::unique_ptr<Window, int (*)(void*)> held(children, XFree);
  for (unsigned int i = 0; i < count; ++i) {
    const Window window = children[i];
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0 ||
        attributes.map_state != IsViewable) {
      continue;
    }
    if (platform::input::x11::textProperty(display, window, "_NET_WM_NAME", utf8) == name) {
      int x = 0;
      int y = 0;
      Window child = None;
      if (XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child) == 0) continue;
      return ScreenArea{x, y, attributes.width, attributes.height};
    }
    if (auto found = viewableBelow(display, window, name, utf8)) return found;
  }
  return std::nullopt;
}

}  // namespace

ScreenConnection::ScreenConnection(const std::string& name) {
  platform::input::x11::installErrorHandlers();
  display_ = XOpenDisplay(name.c_str());
  if (display_ == nullptr) throw std::runtime_error("could not open the display " + name);
}

ScreenConnection::~ScreenConnection() { XCloseDisplay(display_); }

std::optional<ScreenArea> viewableWindowNamed(Display* display, std::string_view name) {
  // A window that goes while the tree is walked is passed over; the walk is asked again.
  X11ErrorTrap trap(display);
  const std::optional<ScreenArea> found = viewableBelow(display, DefaultRootWindow(display), name,
                                                        XInternAtom(display, "UTF8_STRING", False));
  if (trap.sync() != 0 || !found) return std::nullopt;
  return cutToScreen(*found, screenOf(display));
}

ScreenImage::ScreenImage(Display* display)
    : ScreenImage(display, {0, 0, screenOf(display).width, screenOf(display).height}) {}

ScreenImage::ScreenImage(Display* display, ScreenArea area)
    : area_(cutToScreen(area, screenOf(display))) {
  if (area_.width == 0 || area_.height == 0) return;
  const std::unique_ptr<XImage, int (*)(XImage*)> image(
      XGetImage(display, DefaultRootWindow(display), area_.x, area_.y,
                static_cast<unsigned int>(area_.width), static_cast<unsigned int>(area_.height),
                AllPlanes, ZPixmap),
      [](XImage* held) { return held == nullptr ? 0 : XDestroyImage(held); });
  if (!image) {
    area_ = {};
    return;
  }
  pixels_.reserve(static_cast<std::size_t>(area_.width) * static_cast<std::size_t>(area_.height));
  for (int y = 0; y < area_.height; ++y) {
    for (int x = 0; x < area_.width; ++x) {
      pixels_.push_back(static_cast<std::uint32_t>(XGetPixel(image.get(), x, y)));
    }
  }
}

std::uint32_t ScreenImage::at(int x, int y) const {
  return pixels_[static_cast<std::size_t>(y - area_.y) * static_cast<std::size_t>(area_.width) +
                 static_cast<std::size_t>(x - area_.x)];
}

bool drawnOver(const ScreenImage& before, const ScreenImage& now) {
  const ScreenArea& area = now.area();
  std::set<std::uint32_t> changed;
  for (int y = area.y; y < area.y + area.height; ++y) {
    for (int x = area.x; x < area.x + area.width; ++x) {
      if (now.at(x, y) != before.at(x, y)) changed.insert(now.at(x, y));
      if (changed.size() > 1) return true;
    }
  }
  return false;
}

}  // namespace sayl::testing
