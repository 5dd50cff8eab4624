#include "platform/input/session_input_access_probe.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/input/testing/fake_input_access_probe.h"

namespace platform::input {
namespace {

using Problem = InputAccessProblem;

struct ProbeCase {
  const char* name;
  InputRoads roads;
  // Whether the backend made the type road's keyboard.
  bool keyboardMade;
  // What the device and the X server probes answer, for listening and for posting.
  Problem devicesListen;
  Problem devicesInject;
  Problem x11Listen;
  Problem x11Inject;
  Problem listen;
  Problem inject;
};

class SessionInputAccessProbeTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(SessionInputAccessProbeTest, AnswersForTheRoadsTaken) {
  const ProbeCase& test = GetParam();
  auto devices = std::make_unique<testing::FakeInputAccessProbe>();
  devices->setListenProblem(test.devicesListen);
  devices->setInjectProblem(test.devicesInject);
  auto x11 = std::make_unique<testing::FakeInputAccessProbe>();
  x11->setListenProblem(test.x11Listen);
  x11->setInjectProblem(test.x11Inject);
  SessionInputAccessProbe probe(test.roads, test.keyboardMade, std::move(devices), std::move(x11));
  EXPECT_EQ(probe.listenProblem(), test.listen);
  EXPECT_EQ(probe.injectProblem(), test.inject);
}

INSTANTIATE_TEST_SUITE_P(
    Roads, SessionInputAccessProbeTest,
    ::testing::Values(ProbeCase{"X11SessionAsksTheXServer",
                                {ListenRoad::xinput2, TypeRoad::xtest, false, false},
                                true,
                                Problem::inputDevicesNotReadable,
                                Problem::uinputNotWritable,
                                Problem::none,
                                Problem::missingDisplayExtension,
                                Problem::none,
                                Problem::missingDisplayExtension},
                      ProbeCase{"DeviceRoadsAskTheDevicesAnew",
                                {ListenRoad::inputDevices, TypeRoad::uinput, false, true},
                                true,
                                Problem::none,
                                Problem::uinputNotWritable,
                                Problem::none,
                                Problem::none,
                                Problem::none,
                                Problem::uinputNotWritable},
                      ProbeCase{"TheVirtualKeyboardReachesEveryWindow",
                                {ListenRoad::inputDevices, TypeRoad::virtualKeyboard, false, true},
                                true,
                                Problem::none,
                                Problem::uinputNotWritable,
                                Problem::none,
                                Problem::none,
                                Problem::none,
                                Problem::none},
                      ProbeCase{"XWaylandWorksInX11WindowsOnly",
                                {ListenRoad::xinput2, TypeRoad::xtest, false, true},
                                true,
                                Problem::inputDevicesNotReadable,
                                Problem::uinputNotWritable,
                                Problem::none,
                                Problem::none,
                                Problem::x11WindowsOnly,
                                Problem::x11WindowsOnly},
                      ProbeCase{"WlrootsWithoutAccessListensInX11WindowsAndTypesEverywhere",
                                {ListenRoad::xinput2, TypeRoad::virtualKeyboard, false, true},
                                true,
                                Problem::inputDevicesNotReadable,
                                Problem::uinputNotWritable,
                                Problem::none,
                                Problem::none,
                                Problem::x11WindowsOnly,
                                Problem::none},
                      ProbeCase{"AnXWaylandWithoutTheExtensionSaysSo",
                                {ListenRoad::xinput2, TypeRoad::xtest, false, true},
                                true,
                                Problem::inputDevicesNotReadable,
                                Problem::uinputNotWritable,
                                Problem::missingDisplayExtension,
                                Problem::missingDisplayExtension,
                                Problem::missingDisplayExtension,
                                Problem::missingDisplayExtension},
                      // Offered but refused: the permissions page must not say keys are sent.
                      ProbeCase{"AVirtualKeyboardThatCouldNotBeMadeIsNoAccess",
                                {ListenRoad::xinput2, TypeRoad::virtualKeyboard, false, true},
                                false,
                                Problem::inputDevicesNotReadable,
                                Problem::uinputNotWritable,
                                Problem::none,
                                Problem::none,
                                Problem::x11WindowsOnly,
                                Problem::virtualKeyboardRefused},
                      ProbeCase{"AUinputDeviceThatCouldNotBeMadeIsNoAccess",
                                {ListenRoad::inputDevices, TypeRoad::uinput, false, true},
                                false,
                                Problem::none,
                                Problem::none,
                                Problem::none,
                                Problem::none,
                                Problem::none,
                                Problem::uinputNotWritable}),
    [](const ::testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

TEST(SessionInputAccessProbeTest, AnXWaylandRoadStillReachesSomeWindows) {
  EXPECT_TRUE(reachesSomeWindows(Problem::none));
  EXPECT_TRUE(reachesSomeWindows(Problem::x11WindowsOnly));
  EXPECT_FALSE(reachesSomeWindows(Problem::inputDevicesNotReadable));
  EXPECT_FALSE(reachesSomeWindows(Problem::missingDisplayExtension));
}

}  // namespace
}  // namespace platform::input
