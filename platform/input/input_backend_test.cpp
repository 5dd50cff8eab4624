#include "platform/input/input_backend.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/input/evdev/evdev_input_access_probe.h"
#include "platform/input/evdev/evdev_key_event_source.h"
#include "platform/input/evdev/held_keys.h"
#include "platform/log/capture_sink.h"
#include "platform/log/log_record.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/temporary_folder.h"

namespace platform::input {
namespace {

struct AbsenceCase {
  const char* name;
  const char* waylandDisplay;
  const char* sessionType;
  bool waylandSession;
};

class InputBackendAbsenceTest : public ::testing::TestWithParam<AbsenceCase> {
 protected:
  InputBackend make() {
    const AbsenceCase& test = GetParam();
    environment_.set("DISPLAY", ":none");
    environment_.set("WAYLAND_DISPLAY", test.waylandDisplay
                                            ? std::optional<std::string>(test.waylandDisplay)
                                            : std::nullopt);
    environment_.set("XDG_SESSION_TYPE", test.sessionType
                                             ? std::optional<std::string>(test.sessionType)
                                             : std::nullopt);
    return makeInputBackend(
        {.inputFolder = devices_.path().string(), .uinput = (devices_ / "uinput").string()});
  }

  platform::testing::ScopedEnvironment environment_;
  // The kernel's devices as the test lays them out, whatever the machine has.
  platform::testing::TemporaryFolder devices_{"sayl-test-devices"};
};

// Without an X server or a compositor the backend takes the kernel's devices; with none it may
// use, every part must say so instead of pretending to work.
TEST_P(InputBackendAbsenceTest, WithoutADisplayServerTheDevicePartsReportWhatTheyCannotDo) {
  InputBackend backend = make();

  EXPECT_EQ(backend.roads, (InputRoads{ListenRoad::inputDevices, TypeRoad::uinput, false,
                                       GetParam().waylandSession}));
  ASSERT_TRUE(backend.source && backend.keyboard && backend.layout && backend.access);
  EXPECT_FALSE(backend.source->canSwallow());
  // Not listening yet, it has read no keyboard that reports the fn key.
  EXPECT_EQ(backend.source->fnKeyReach(), FnKeyReach::noKeyboardReportsIt);
  EXPECT_FALSE(backend.keyboard->typeText("text")) << "typing without a device must fail";
  const std::vector<KeyStroke> strokes{{KEY_V, true}, {KEY_V, false}};
  EXPECT_FALSE(backend.keyboard->postKeys(strokes));
  EXPECT_EQ(backend.access->injectProblem(), InputAccessProblem::uinputNotWritable);
  EXPECT_EQ(backend.access->listenProblem(), InputAccessProblem::inputDevicesNotReadable);
  EXPECT_EQ(backend.layout->keyCodeForCharacter(U'v'), std::optional<std::uint32_t>(KEY_V));
}

// A uinput that can be written but makes no device (here a plain file) is passed over, and the
// permissions page hears that keys cannot be sent, not that they can.
TEST_P(InputBackendAbsenceTest, AUinputThatMakesNoDeviceIsNotReportedAsAccess) {
  std::ofstream(devices_ / "uinput") << "";
  platform::log::ScopedCaptureSink log;
  InputBackend backend = make();

  EXPECT_EQ(backend.roads.type, TypeRoad::uinput);
  EXPECT_FALSE(backend.keyboard->typeText("text"));
  EXPECT_EQ(backend.access->injectProblem(), InputAccessProblem::uinputNotWritable);
  EXPECT_TRUE(log.logged("The keyboard of uinput could not be made"));
}

INSTANTIATE_TEST_SUITE_P(Sessions, InputBackendAbsenceTest,
                         ::testing::Values(AbsenceCase{"NoXServer", nullptr, nullptr, false},
                                           AbsenceCase{"WaylandSessionWithoutItsCompositor",
                                                       "sayl-no-compositor", "wayland", true}),
                         [](const ::testing::TestParamInfo<AbsenceCase>& info) {
                           return std::string(info.param.name);
                         });

class EvdevFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("sayl-evdev-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

TEST_F(EvdevFolderTest, NoReadableDeviceMeansNoListening) {
  evdev::EvdevInputAccessProbe probe(folder_.string(), (folder_ / "uinput").string());
  EXPECT_EQ(probe.listenProblem(), InputAccessProblem::inputDevicesNotReadable);
  EXPECT_EQ(probe.injectProblem(), InputAccessProblem::uinputNotWritable);

  // A node that is not an input device is skipped: still nothing to listen to.
  std::ofstream(folder_ / "event0") << "not a device";
  evdev::EvdevKeyEventSource source("Sayl virtual keyboard", folder_.string());
  EXPECT_FALSE(source.start());
  EXPECT_FALSE(source.isActive());
}

// Beside an X server only the fn key is read there, and a keyboard that reports it may be
// plugged in later: its listener runs with none to read.
TEST_F(EvdevFolderTest, TheFnKeysListenerWaitsForAKeyboardThatReportsIt) {
  std::ofstream(folder_ / "event0") << "not a device";
  evdev::EvdevKeyEventSource source("Sayl virtual keyboard", folder_.string(),
                                    evdev::EvdevKeyEventSource::Scope::fnKeyOnly);
  ASSERT_TRUE(source.start());
  EXPECT_TRUE(source.isActive());
  EXPECT_EQ(source.fnKeyReach(), FnKeyReach::noKeyboardReportsIt);
  source.stop();
  EXPECT_FALSE(source.isActive());
}

// Keyboards that cannot be asked hold nothing: typing lifts nothing then.
TEST_F(EvdevFolderTest, KeyboardsThatCannotBeAskedHoldNothing) {
  std::ofstream(folder_ / "event0") << "not a device";
  evdev::DeviceHeldKeys held(folder_.string(), "Sayl virtual keyboard");
  EXPECT_TRUE(held.heldModifiers().empty());
  EXPECT_FALSE(held.capsLockOn());
}

TEST_F(EvdevFolderTest, AReadableEventNodeAndAWritableUinputAreAccess) {
  std::ofstream(folder_ / "event3") << "";
  std::ofstream(folder_ / "uinput") << "";
  evdev::EvdevInputAccessProbe probe(folder_.string(), (folder_ / "uinput").string());
  EXPECT_EQ(probe.listenProblem(), InputAccessProblem::none);
  EXPECT_EQ(probe.injectProblem(), InputAccessProblem::none);
}

}  // namespace
}  // namespace platform::input
