#pragma once

#include <string>
#include <vector>

#include "platform/input/desktop_session.h"

namespace platform::input {

// Where the hot key is read.
enum class ListenRoad {
  // The X server's XInput2 raw events. Beside a Wayland compositor that server is XWayland,
  // which sees only the keys typed into X11 windows.
  xinput2,
  // The kernel's keyboard devices (libevdev on /dev/input), which see every key.
  inputDevices,
};

// Where synthetic keys are sent.
enum class TypeRoad {
  // The X server's XTEST extension; through XWayland it reaches X11 windows only.
  xtest,
  // A keyboard device of our own (/dev/uinput), which the compositor reads as any keyboard.
  uinput,
  // The compositor's virtual-keyboard protocol (the wlroots family offers it).
  virtualKeyboard,
};

// What the session lets this process reach, asked once at start.
struct InputAccess {
  bool xServerReachable = false;
  bool inputDevicesReadable = false;
  bool uinputWritable = false;
  bool virtualKeyboardOffered = false;
  // Roads whose access was there but whose keyboard could not be made (the compositor refused
  // its virtual keyboard, the kernel its uinput device, the X server its XTEST): passed over.
  std::vector<TypeRoad> unmade = {};

  friend bool operator==(const InputAccess&, const InputAccess&) = default;
};

// The roads the input layer takes, chosen by chooseInputRoads().
struct InputRoads {
  ListenRoad listen = ListenRoad::xinput2;
  TypeRoad type = TypeRoad::xtest;
  // Under an X server, the fn key (which it keeps from its clients) read from the keyboard
  // devices beside XInput2.
  bool fnFromInputDevices = false;
  // The session is a Wayland compositor's, so an X server there is XWayland.
  bool waylandSession = false;

  bool listensInX11WindowsOnly() const { return waylandSession && listen == ListenRoad::xinput2; }
  bool typesInX11WindowsOnly() const { return waylandSession && type == TypeRoad::xtest; }

  friend bool operator==(const InputRoads&, const InputRoads&) = default;
};

// The road follows the session, in the order of the roads' table (input_road_table.h). An X11
// session takes the X server (and the devices for fn, where readable). A Wayland session reads
// the keyboard devices and sends keys through uinput, then the compositor's virtual keyboard,
// wherever it has access; XWayland is the fallback, which reaches X11 windows only. Without any
// of them, the device roads stay chosen, to report what is missing.
InputRoads chooseInputRoads(const DesktopSession& session, const InputAccess& access);

// The log's line on each choice: the road taken, and why the ones before it were not.
std::string describeListenRoad(const InputRoads& roads, const InputAccess& access);
std::string describeTypeRoad(const InputRoads& roads, const InputAccess& access);

}  // namespace platform::input
