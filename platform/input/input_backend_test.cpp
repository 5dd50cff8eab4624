#include "platform/input/input_backend.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/input/evdev/evdev_input_access_probe.h"
#include "platform/input/evdev/evdev_key_event_source.h"

namespace platform::input {
namespace {

// Without an X server the backend reads kernel devices; this machine has none it may use, so
// every part must say so instead of pretending to work.
TEST(InputBackendTest, WithoutAnXServerTheEvdevPartsReportWhatTheyCannotDo) {
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display != nullptr ? display : "";
  setenv("DISPLAY", ":none", 1);
  InputBackend backend = makeInputBackend();
  if (display != nullptr) {
    setenv("DISPLAY", saved.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }

  EXPECT_EQ(backend.kind, InputBackendKind::evdev);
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
  EXPECT_EQ(backend.layout->keyCodeForCharacter(U'v'), std::optional<std::uint32_t>(KEY_V));
}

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

TEST_F(EvdevFolderTest, AReadableEventNodeAndAWritableUinputAreAccess) {
  std::ofstream(folder_ / "event3") << "";
  std::ofstream(folder_ / "uinput") << "";
  evdev::EvdevInputAccessProbe probe(folder_.string(), (folder_ / "uinput").string());
  EXPECT_EQ(probe.listenProblem(), InputAccessProblem::none);
  EXPECT_EQ(probe.injectProblem(), InputAccessProblem::none);
}

}  // namespace
}  // namespace platform::input
