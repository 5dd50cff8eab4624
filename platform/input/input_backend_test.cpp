#include "platform/input/input_backend.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/input/evdev/evdev_input_access_probe.h"
#include "platform/input/evdev/evdev_key_event_source.h"
#include "platform/testing/scoped_environment.h"

namespace platform::input {
namespace {

struct AbsenceCase {
  const char* name;
  const char* waylandDisplay;
  const char* sessionType;
  bool waylandSession;
};

class InputBackendAbsenceTest : public ::testing::TestWithParam<AbsenceCase> {};

// Without an X server or a compositor the backend takes the kernel's devices; this machine has
// none it may use, so every part must say so instead of pretending to work.
TEST_P(InputBackendAbsenceTest, WithoutADisplayServerTheDevicePartsReportWhatTheyCannotDo) {
  const AbsenceCase& test = GetParam();
  platform::testing::ScopedEnvironment environment;
  environment.set("DISPLAY", ":none");
  environment.set("WAYLAND_DISPLAY", test.waylandDisplay
                                         ? std::optional<std::string>(test.waylandDisplay)
                                         : std::nullopt);
  environment.set("XDG_SESSION_TYPE",
                  test.sessionType ? std::optional<std::string>(test.sessionType) : std::nullopt);
  InputBackend backend = makeInputBackend();

  EXPECT_EQ(backend.roads,
            (InputRoads{ListenRoad::inputDevices, TypeRoad::uinput, false, test.waylandSession}));
  ASSERT_TRUE(backend.source && backend.keyboard && backend.layout && backend.access);
  EXPECT_FALSE(backend.source->canSwallow());
  // Not listening yet, it has read no keyboard that reports the fn key.
  EXPECT_EQ(backend.source->fnKeyReach(), FnKeyReach::noKeyboardReportsIt);
  if (!std::filesystem::exists("/dev/uinput")) {
    EXPECT_FALSE(backend.keyboard->typeText("text")) << "typing without a device must fail";
    const std::vector<KeyStroke> strokes{{KEY_V, true}, {KEY_V, false}};
    EXPECT_FALSE(backend.keyboard->postKeys(strokes));
    EXPECT_EQ(backend.access->injectProblem(), InputAccessProblem::uinputNotWritable);
  }
  if (!std::filesystem::exists("/dev/input")) {
    EXPECT_EQ(backend.access->listenProblem(), InputAccessProblem::inputDevicesNotReadable);
  }
  EXPECT_EQ(backend.layout->keyCodeForCharacter(U'v'), std::optional<std::uint32_t>(KEY_V));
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

TEST_F(EvdevFolderTest, AReadableEventNodeAndAWritableUinputAreAccess) {
  std::ofstream(folder_ / "event3") << "";
  std::ofstream(folder_ / "uinput") << "";
  evdev::EvdevInputAccessProbe probe(folder_.string(), (folder_ / "uinput").string());
  EXPECT_EQ(probe.listenProblem(), InputAccessProblem::none);
  EXPECT_EQ(probe.injectProblem(), InputAccessProblem::none);
}

}  // namespace
}  // namespace platform::input
