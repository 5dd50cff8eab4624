#include "platform/input/x11/x11_window_property.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform::input::x11 {
namespace {

// At most this many 32-bit units of a property are read.
constexpr long kLongItemsRead = 4096;
constexpr long kTextUnitsRead = 1024;

struct PropertyData {
  int format = 0;
  unsigned long count = 0;
  unsigned char* data = nullptr;
  ~PropertyData() {
    if (data != nullptr) XFree(data);
  }
};

void readProperty(Display* display, Window window, Atom property, Atom type, long units,
                  PropertyData& into) {
  Atom actualType = None;
  unsigned long after = 0;
  if (XGetWindowProperty(display, window, property, 0, units, False, type, &actualType,
                         &into.format, &into.count, &after, &into.data) != Success) {
    into.data = nullptr;
  }
}

}  // namespace

std::vector<unsigned long> longProperty(Display* display, unsigned long window,
                                        unsigned long property, unsigned long type) {
  PropertyData property32;
  readProperty(display, window, property, type, kLongItemsRead, property32);
  if (property32.data == nullptr || property32.format != 32) return {};
  const auto* items = reinterpret_cast<const unsigned long*>(property32.data);
  return {items, items + property32.count};
}

std::vector<unsigned long> longProperty(Display* display, unsigned long window,
                                        const char* property, unsigned long type) {
  return longProperty(display, window, XInternAtom(display, property, False), type);
}

bool namesActiveWindow(Display* display) {
  const std::vector<unsigned long> active =
      longProperty(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  return !active.empty() && active.front() != None;
}

std::string textProperty(Display* display, unsigned long window, const char* property,
                         unsigned long type) {
  PropertyData property8;
  readProperty(display, window, XInternAtom(display, property, False), type, kTextUnitsRead,
               property8);
  if (property8.data == nullptr || property8.format != 8) return {};
  return {reinterpret_cast<const char*>(property8.data), property8.count};
}

}  // namespace platform::input::x11
