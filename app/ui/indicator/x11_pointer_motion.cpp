#include "app/ui/indicator/x11_pointer_motion.h"

#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <array>
#include <string>

#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace sayl {
namespace {

const platform::log::Logger& pointerMotionLogger() {
  static const platform::log::Logger instance(std::string(platform::log::kAppSubsystem),
                                              "PointerMotion");
  return instance;
}

}  // namespace

std::unique_ptr<X11PointerMotion> X11PointerMotion::start(std::function<void()> moved) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    pointerMotionLogger().debug("No X server: the indicator follows screen changes only");
    return nullptr;
  }
  int opcode = 0;
  int firstEvent = 0;
  int firstError = 0;
  // Raw events of the master pointer reach the root window from XInput 2.1 on.
  int major = 2;
  int minor = 2;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &firstEvent, &firstError) ||
      XIQueryVersion(display, &major, &minor) != Success || major * 10 + minor < 21) {
    pointerMotionLogger().error(
        "The X server lacks XInput 2.1; the indicator cannot follow the pointer");
    XCloseDisplay(display);
    return nullptr;
  }
  std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> bits{};
  XISetMask(bits.data(), XI_RawMotion);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(bits.size()), bits.data()};
  XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
  XFlush(display);
  return std::unique_ptr<X11PointerMotion>(new X11PointerMotion(display, opcode, std::move(moved)));
}

X11PointerMotion::X11PointerMotion(Display* display, int extensionOpcode,
                                   std::function<void()> moved)
    : display_(display),
      extensionOpcode_(extensionOpcode),
      moved_(std::move(moved)),
      notifier_(
          std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read)) {
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                   [this] { readEvents(); });
}

X11PointerMotion::~X11PointerMotion() {
  notifier_.reset();
  XCloseDisplay(display_);
}

void X11PointerMotion::readEvents() {
  // A fast hand sends hundreds of events a second; the listener hears of them once per batch.
  bool moved = false;
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.xcookie.type == GenericEvent && event.xcookie.extension == extensionOpcode_ &&
        event.xcookie.evtype == XI_RawMotion) {
      moved = true;
    }
  }
  if (moved) moved_();
}

}  // namespace sayl
