// The names and roles assistive technology reads for the settings window's tabs and the controls
// of each page, read over the accessibility bus from the window shown by another process.
#include <atspi/atspi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "app/ui/testing/accessible_tree.h"
#include "platform/desktop/testing/child_process.h"
#include "platform/desktop/testing/x11_test_environment.h"

namespace sayl::settings_window_accessibility_test {

// A private X server and session bus, with the accessibility bus started on it.
const auto* const kEnvironment = platform::desktop::testing::useX11TestEnvironment(true);

using sayl::testing::AccessibleObject;
using sayl::testing::ExpectedAccessible;

struct Page {
  const char* tab;
  std::vector<ExpectedAccessible> present;
};

void PrintTo(const Page& page, std::ostream* out) { *out << page.tab; }

class SettingsWindowAccessibilityTest : public ::testing::TestWithParam<Page> {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(atspi_init(), 0); }
};

TEST_P(SettingsWindowAccessibilityTest, TheTabsAndThePagesControlsCarryTheirNames) {
  const Page& page = GetParam();
  platform::desktop::testing::ChildProcess host(
      {SAYL_SETTINGS_WINDOW_ACCESSIBILITY_HOST, "{fd}", page.tab}, 3);
  ASSERT_EQ(host.readLine(), "ready");

  std::vector<ExpectedAccessible> present = {
      {"page tab", "General"}, {"page tab", "Hotkey"},      {"page tab", "Models"},
      {"page tab", "Text"},    {"page tab", "Permissions"}, {"page tab", "Diagnostics"}};
  present.insert(present.end(), page.present.begin(), page.present.end());
  std::vector<AccessibleObject> shown;
  EXPECT_TRUE(sayl::testing::waitForAccessibles(host.pid(), present, {}, shown))
      << "shown:\n"
      << sayl::testing::describeAccessibles(shown);
  // A control or heading without a name is one a screen reader can only call by its role.
  for (const AccessibleObject& object : shown) {
    if (object.role == "check box" || object.role == "heading") {
      EXPECT_FALSE(object.name.empty()) << "a " << object.role << " without a name";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, SettingsWindowAccessibilityTest,
    ::testing::Values(
        Page{"general", {{"check box", "Launch at Login"}, {"combo box", "Input Device"}}},
        Page{"hotkey", {{"check box", "Enable Dictation Hotkey"}}},
        Page{"models",
             {{"list item", "Pro — All Languages"},
              {"radio button", "Pro — All Languages"},
              {"label", "Accuracy: 4 of 5"},
              {"push button", "Download"}}},
        Page{"text", {{"check box", "Remove Filler Words"}, {"combo box", "Spelling"}}},
        Page{"permissions", {{"push button", "Enable…"}}},
        Page{"diagnostics", {{"check box", "Keep latest recording"}}}),
    [](const ::testing::TestParamInfo<Page>& info) { return std::string(info.param.tab); });

}  // namespace sayl::settings_window_accessibility_test
