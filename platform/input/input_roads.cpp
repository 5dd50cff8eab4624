#include "platform/input/input_roads.h"

#include <array>

namespace platform::input {
namespace {

struct TypeCandidate {
  TypeRoad road;
  const char* name;
};

// The order of preference in a Wayland session.
constexpr std::array<TypeCandidate, 3> waylandTypeRoads{{
    {TypeRoad::uinput, "uinput"},
    {TypeRoad::virtualKeyboard, "the virtual keyboard"},
    {TypeRoad::xtest, "X11"},
}};

bool works(TypeRoad road, const InputAccess& access) {
  switch (road) {
    case TypeRoad::uinput:
      return access.uinputWritable;
    case TypeRoad::virtualKeyboard:
      return access.virtualKeyboardOffered;
    case TypeRoad::xtest:
      return access.xServerReachable;
  }
  return false;
}

std::string whyNot(TypeRoad road) {
  switch (road) {
    case TypeRoad::uinput:
      return "/dev/uinput is not writable";
    case TypeRoad::virtualKeyboard:
      return "not offered by the compositor";
    case TypeRoad::xtest:
      return "no X server";
  }
  return {};
}

std::string why(TypeRoad road) {
  switch (road) {
    case TypeRoad::uinput:
      return "/dev/uinput is writable";
    case TypeRoad::virtualKeyboard:
      return "offered by the compositor";
    case TypeRoad::xtest:
      return "XWayland, which reaches X11 windows only";
  }
  return {};
}

}  // namespace

InputRoads chooseInputRoads(const DesktopSession& session, const InputAccess& access) {
  InputRoads roads;
  roads.waylandSession = session.isWayland();
  if (!roads.waylandSession) {
    if (access.xServerReachable) {
      roads.listen = ListenRoad::xinput2;
      roads.type = TypeRoad::xtest;
      roads.fnFromInputDevices = access.inputDevicesReadable;
    } else {
      roads.listen = ListenRoad::inputDevices;
      roads.type = TypeRoad::uinput;
    }
    return roads;
  }
  roads.listen = access.inputDevicesReadable || !access.xServerReachable ? ListenRoad::inputDevices
                                                                         : ListenRoad::xinput2;
  roads.type = TypeRoad::uinput;
  for (const TypeCandidate& candidate : waylandTypeRoads) {
    if (works(candidate.road, access)) {
      roads.type = candidate.road;
      break;
    }
  }
  return roads;
}

std::string describeListenRoad(const InputRoads& roads, const InputAccess& access) {
  if (roads.listen == ListenRoad::xinput2) {
    if (roads.waylandSession) {
      return "The hotkey is read through XWayland, so it works only while a window of an X11 "
             "application has the focus: no keyboard device in /dev/input is readable (the "
             "\"input\" group gives access)";
    }
    return roads.fnFromInputDevices
               ? "The hotkey is read from the X server, and the fn key from the keyboard "
                 "devices in /dev/input"
               : "The hotkey is read from the X server, which keeps the fn key from "
                 "applications";
  }
  const std::string where =
      roads.waylandSession ? "In this Wayland session" : "Without an X server";
  if (!access.inputDevicesReadable) {
    return where +
           " the hotkey cannot be read: no keyboard device in /dev/input is readable (the "
           "\"input\" group gives access)";
  }
  return where + " the hotkey is read from the keyboard devices in /dev/input, in every window";
}

std::string describeTypeRoad(const InputRoads& roads, const InputAccess& access) {
  if (!roads.waylandSession) {
    if (roads.type == TypeRoad::xtest) return "Keys are sent through the X server (XTEST)";
    return access.uinputWritable
               ? "Without an X server keys are sent through uinput"
               : "Without an X server keys cannot be sent: /dev/uinput is not writable";
  }
  const bool sent = works(roads.type, access);
  std::string line;
  std::string order;
  bool chosenSeen = false;
  for (const TypeCandidate& candidate : waylandTypeRoads) {
    std::string state;
    if (chosenSeen) {
      state = "not needed";
    } else if (sent && candidate.road == roads.type) {
      state = why(candidate.road);
      line = std::string("Keys are sent through ") + candidate.name;
      chosenSeen = true;
    } else {
      state = whyNot(candidate.road);
    }
    order += std::string(order.empty() ? "" : ", ") + candidate.name + " (" + state + ")";
  }
  if (!sent) line = "Keys cannot be sent";
  return line + "; in order of preference: " + order;
}

}  // namespace platform::input
