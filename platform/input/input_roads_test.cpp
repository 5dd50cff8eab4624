#include "platform/input/input_roads.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::input {
namespace {

struct RoadsCase {
  const char* name;
  DesktopSession session;
  InputAccess access;
  InputRoads roads;
  std::string listenLine;
  std::string typeLine;
};

const DesktopSession x11Session{.waylandDisplay = false, .xDisplay = true, .sessionType = "x11"};
const DesktopSession waylandSession{
    .waylandDisplay = true, .xDisplay = true, .sessionType = "wayland"};

class InputRoadsTest : public ::testing::TestWithParam<RoadsCase> {};

TEST_P(InputRoadsTest, TheRoadFollowsTheSessionAndTheLogSaysWhy) {
  const RoadsCase& test = GetParam();
  const InputRoads roads = chooseInputRoads(test.session, test.access);
  EXPECT_EQ(roads, test.roads);
  EXPECT_EQ(describeListenRoad(roads, test.access), test.listenLine);
  EXPECT_EQ(describeTypeRoad(roads, test.access), test.typeLine);
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, InputRoadsTest,
    ::testing::Values(
        RoadsCase{"X11Session",
                  x11Session,
                  {.xServerReachable = true},
                  {ListenRoad::xinput2, TypeRoad::xtest, false, false},
                  "The hotkey is read from the X server's XInput2, which keeps the fn key from "
                  "applications; in order of preference: the X server's XInput2 (an X server "
                  "answers), the keyboard devices in /dev/input (not needed)",
                  "Keys are sent through the X server's XTEST; in order of preference: the X "
                  "server's XTEST (an X server answers), uinput (not needed)"},
        RoadsCase{"X11SessionWithDeviceAccessReadsTheFnKeyThere",
                  x11Session,
                  {.xServerReachable = true, .inputDevicesReadable = true, .uinputWritable = true},
                  {ListenRoad::xinput2, TypeRoad::xtest, true, false},
                  "The hotkey is read from the X server's XInput2, and the fn key from the "
                  "keyboard devices in /dev/input; in order of preference: the X server's XInput2 "
                  "(an X server answers), the keyboard devices in /dev/input (not needed)",
                  "Keys are sent through the X server's XTEST; in order of preference: the X "
                  "server's XTEST (an X server answers), uinput (not needed)"},
        RoadsCase{"NoDisplayServer",
                  {},
                  {.inputDevicesReadable = true, .uinputWritable = true},
                  {ListenRoad::inputDevices, TypeRoad::uinput, false, false},
                  "The hotkey is read from the keyboard devices in /dev/input; in order of "
                  "preference: the X server's XInput2 (no X server), the keyboard devices in "
                  "/dev/input (readable, in every window)",
                  "Keys are sent through uinput; in order of preference: the X server's XTEST (no "
                  "X server), uinput (/dev/uinput is writable)"},
        RoadsCase{"WaylandWithDeviceAccess",
                  waylandSession,
                  {.xServerReachable = true, .inputDevicesReadable = true, .uinputWritable = true},
                  {ListenRoad::inputDevices, TypeRoad::uinput, false, true},
                  "The hotkey is read from the keyboard devices in /dev/input; in order of "
                  "preference: the keyboard devices in /dev/input (readable, in every window), "
                  "the X server's XInput2 (not needed)",
                  "Keys are sent through uinput; in order of preference: uinput (/dev/uinput is "
                  "writable), the virtual keyboard (not needed), the X server's XTEST (not "
                  "needed)"},
        RoadsCase{"WaylandWithTheInputGroupButNoUinputTypesThroughTheVirtualKeyboard",
                  waylandSession,
                  {.xServerReachable = true,
                   .inputDevicesReadable = true,
                   .virtualKeyboardOffered = true},
                  {ListenRoad::inputDevices, TypeRoad::virtualKeyboard, false, true},
                  "The hotkey is read from the keyboard devices in /dev/input; in order of "
                  "preference: the keyboard devices in /dev/input (readable, in every window), "
                  "the X server's XInput2 (not needed)",
                  "Keys are sent through the virtual keyboard; in order of preference: uinput "
                  "(/dev/uinput is not writable), the virtual keyboard (offered by the "
                  "compositor), the X server's XTEST (not needed)"},
        RoadsCase{"WlrootsWithoutDeviceAccess",
                  waylandSession,
                  {.xServerReachable = true, .virtualKeyboardOffered = true},
                  {ListenRoad::xinput2, TypeRoad::virtualKeyboard, false, true},
                  "The hotkey is read from the X server's XInput2, so it works only while a "
                  "window of an X11 application has the focus; in order of preference: the "
                  "keyboard devices in /dev/input (none is readable; the \"input\" group gives "
                  "access), the X server's XInput2 (XWayland, which sees the keys of X11 windows "
                  "only)",
                  "Keys are sent through the virtual keyboard; in order of preference: uinput "
                  "(/dev/uinput is not writable), the virtual keyboard (offered by the "
                  "compositor), the X server's XTEST (not needed)"},
        RoadsCase{"WaylandWithoutAccessOrVirtualKeyboardFallsBackOnXWayland",
                  waylandSession,
                  {.xServerReachable = true},
                  {ListenRoad::xinput2, TypeRoad::xtest, false, true},
                  "The hotkey is read from the X server's XInput2, so it works only while a "
                  "window of an X11 application has the focus; in order of preference: the "
                  "keyboard devices in /dev/input (none is readable; the \"input\" group gives "
                  "access), the X server's XInput2 (XWayland, which sees the keys of X11 windows "
                  "only)",
                  "Keys are sent through the X server's XTEST; in order of preference: uinput "
                  "(/dev/uinput is not writable), the virtual keyboard (not offered by the "
                  "compositor), the X server's XTEST (XWayland, which reaches X11 windows only)"},
        RoadsCase{"SessionTypeAloneMarksAWaylandSession",
                  {.waylandDisplay = false, .xDisplay = true, .sessionType = "wayland"},
                  {.xServerReachable = true},
                  {ListenRoad::xinput2, TypeRoad::xtest, false, true},
                  "The hotkey is read from the X server's XInput2, so it works only while a "
                  "window of an X11 application has the focus; in order of preference: the "
                  "keyboard devices in /dev/input (none is readable; the \"input\" group gives "
                  "access), the X server's XInput2 (XWayland, which sees the keys of X11 windows "
                  "only)",
                  "Keys are sent through the X server's XTEST; in order of preference: uinput "
                  "(/dev/uinput is not writable), the virtual keyboard (not offered by the "
                  "compositor), the X server's XTEST (XWayland, which reaches X11 windows only)"},
        RoadsCase{"WaylandWithNothingReachableKeepsTheDeviceRoadsToSayWhatIsMissing",
                  {.waylandDisplay = true, .xDisplay = false, .sessionType = "wayland"},
                  {},
                  {ListenRoad::inputDevices, TypeRoad::uinput, false, true},
                  "The hotkey cannot be read; in order of preference: the keyboard devices in "
                  "/dev/input (none is readable; the \"input\" group gives access), the X server's "
                  "XInput2 (no X server)",
                  "Keys cannot be sent; in order of preference: uinput (/dev/uinput is not "
                  "writable), the virtual keyboard (not offered by the compositor), the X "
                  "server's XTEST (no X server)"}),
    [](const ::testing::TestParamInfo<RoadsCase>& info) { return std::string(info.param.name); });

TEST(InputRoadsTest, OnlyXWaylandRoadsReachX11WindowsAlone) {
  const InputRoads fallback{ListenRoad::xinput2, TypeRoad::xtest, false, true};
  EXPECT_TRUE(fallback.listensInX11WindowsOnly());
  EXPECT_TRUE(fallback.typesInX11WindowsOnly());
  const InputRoads x11{ListenRoad::xinput2, TypeRoad::xtest, false, false};
  EXPECT_FALSE(x11.listensInX11WindowsOnly());
  EXPECT_FALSE(x11.typesInX11WindowsOnly());
  const InputRoads devices{ListenRoad::inputDevices, TypeRoad::virtualKeyboard, false, true};
  EXPECT_FALSE(devices.listensInX11WindowsOnly());
  EXPECT_FALSE(devices.typesInX11WindowsOnly());
}

}  // namespace
}  // namespace platform::input
