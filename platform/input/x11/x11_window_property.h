#pragma once

#include <string>
#include <vector>

struct _XDisplay;

namespace platform::input::x11 {

// Reading a window's property on an X display. A property the window lacks, or one of another
// type or item size, reads as empty. Errors go to the process's X error handlers: trap them
// (X11ErrorTrap) around the read of a window that may have gone.

// The items of a property of 32-bit items (Xlib hands them as longs): atoms, windows, cardinals.
std::vector<unsigned long> longProperty(_XDisplay* display, unsigned long window,
                                        unsigned long property, unsigned long type);
std::vector<unsigned long> longProperty(_XDisplay* display, unsigned long window,
                                        const char* property, unsigned long type);

// Whether the root window's _NET_ACTIVE_WINDOW names a window: beside a Wayland compositor,
// whether an X11 window has the focus.
bool namesActiveWindow(_XDisplay* display);

// The bytes of a property of 8-bit items (a window's name).
std::string textProperty(_XDisplay* display, unsigned long window, const char* property,
                         unsigned long type);

}  // namespace platform::input::x11
