#include "platform/input/x11/x11_errors.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <mutex>
#include <set>

#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace platform::input::x11 {
namespace {

const log::Logger& x11Logger() {
  static const log::Logger instance(std::string(log::kAppSubsystem), "X11");
  return instance;
}

thread_local X11ErrorTrap* currentTrap = nullptr;
thread_local int trappedError = 0;

std::mutex brokenMutex;
std::set<Display*> broken;

int handleError(Display* display, XErrorEvent* error) {
  if (currentTrap != nullptr) {
    if (trappedError == 0) trappedError = error->error_code;
    return 0;
  }
  char text[256] = {};
  XGetErrorText(display, error->error_code, text, sizeof text);
  x11Logger().error("X request %d.%d failed: %{public}s", static_cast<int>(error->request_code),
                    static_cast<int>(error->minor_code), static_cast<const char*>(text));
  return 0;
}

// Xlib's default handler ends the process; returning hands over to the display's exit handler.
int reportLostConnection(Display* display) {
  x11Logger().error("Lost the connection to the X server %{public}s", DisplayString(display));
  return 0;
}

void handleLostConnection(Display* display, void*) {
  std::lock_guard lock(brokenMutex);
  broken.insert(display);
}

}  // namespace

void installErrorHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    XSetErrorHandler(handleError);
    XSetIOErrorHandler(reportLostConnection);
  });
}

void watchConnection(Display* display) {
  XSetIOErrorExitHandler(display, handleLostConnection, nullptr);
}

bool isBroken(Display* display) {
  std::lock_guard lock(brokenMutex);
  return broken.contains(display);
}

void forgetConnection(Display* display) {
  std::lock_guard lock(brokenMutex);
  broken.erase(display);
}

void closeConnection(Display* display) {
  if (isBroken(display)) {
    ::close(ConnectionNumber(display));
  } else {
    XCloseDisplay(display);
  }
  forgetConnection(display);
}

X11ErrorTrap::X11ErrorTrap(Display* display) : display_(display), previous_(currentTrap) {
  if (previous_ == nullptr) trappedError = 0;
  currentTrap = this;
}

X11ErrorTrap::~X11ErrorTrap() {
  XSync(display_, False);
  currentTrap = previous_;
}

int X11ErrorTrap::sync() {
  XSync(display_, False);
  return trappedError;
}

}  // namespace platform::input::x11
