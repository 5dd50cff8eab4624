// The names assistive technology reads for the main window's and the history's controls, read
// over the accessibility bus from the views shown by another process.
#include <atspi/atspi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "app/ui/testing/accessible_tree.h"
#include "platform/desktop/testing/child_process.h"
#include "platform/desktop/testing/x11_test_environment.h"

namespace sayl::main_window_accessibility_test {

// A private X server and session bus, with the accessibility bus started on it.
const auto* const kEnvironment = platform::desktop::testing::useX11TestEnvironment(true);

using sayl::testing::AccessibleObject;
using sayl::testing::ExpectedAccessible;

struct Scene {
  const char* what;
  std::vector<ExpectedAccessible> present;
  // Names that only decoration carries, which assistive technology must not read.
  std::vector<const char*> absent;
};

void PrintTo(const Scene& scene, std::ostream* out) { *out << scene.what; }

class MainWindowAccessibilityTest : public ::testing::TestWithParam<Scene> {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(atspi_init(), 0); }
};

TEST_P(MainWindowAccessibilityTest, ControlsCarryTheirNames) {
  const Scene& scene = GetParam();
  platform::desktop::testing::ChildProcess host(
      {SAYL_MAIN_WINDOW_ACCESSIBILITY_HOST, "{fd}", scene.what}, 3);
  ASSERT_EQ(host.readLine(), "ready");

  // The scene's controls come and go with a cross-fade.
  std::vector<AccessibleObject> shown;
  EXPECT_TRUE(sayl::testing::waitForAccessibles(host.pid(), scene.present, scene.absent, shown))
      << "shown:\n"
      << sayl::testing::describeAccessibles(shown);
}

INSTANTIATE_TEST_SUITE_P(
    Views, MainWindowAccessibilityTest,
    ::testing::Values(
        Scene{"idle",
              {{"push button", "History"},
               {"push button", "Settings"},
               {"push button", "Start recording", "Click to record, or hold Right Alt in any app"}},
              {}},
        Scene{"recording",
              {{"push button", "Stop recording", "Stops and transcribes the recording"},
               {"push button", "Discard recording"}},
              {"Click to stop", "Start recording"}},
        Scene{"finished-note",
              {{"push button", "Back"}, {"push button", "Copy"}, {"push button", "Share"}},
              {}},
        Scene{"upgrade-banner", {{"push button", "Dismiss"}}, {}},
        Scene{"no-speech",
              {{"heading", "Error"}, {"label", "No speech was heard"}, {"push button", "OK"}},
              {}},
        Scene{"model-updated",
              {{"heading", "Model Updated"},
               {"push button", "Keep It"},
               {"push button", "Delete Old Model"}},
              {}},
        Scene{"history",
              {{"push button", "Filter history"},
               {"push button", "Remove Notes filter"},
               {"push button", "Remove Starred filter"},
               {"image", "Note"},
               {"image", "Starred"},
               {"push button", "Unstar"},
               {"push button", "More"},
               {"push button", "Back"}},
              {}}),
    [](const ::testing::TestParamInfo<Scene>& info) {
      std::string name;
      for (const char* c = info.param.what; *c != '\0'; ++c) {
        if (*c != '-') name += *c;
      }
      return name;
    });

}  // namespace sayl::main_window_accessibility_test
