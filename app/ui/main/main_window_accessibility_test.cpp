// The names assistive technology reads for the main window's and the history's controls, read
// over the accessibility bus from the views shown by another process.
#include <atspi/atspi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/desktop/testing/child_process.h"
#include "platform/desktop/testing/x11_test_environment.h"
#include "platform/testing/wait_until.h"

namespace sayl::main_window_accessibility_test {

// A private X server and session bus, with the accessibility bus started on it.
const auto* const kEnvironment = platform::desktop::testing::useX11TestEnvironment(true);

struct AccessibleObject {
  std::string role;
  std::string name;
  std::string description;
};

struct GObjectRelease {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using AccessibleRef = std::unique_ptr<AtspiAccessible, GObjectRelease>;

std::string ownedText(gchar* text) {
  std::string result = text != nullptr ? text : "";
  g_free(text);
  return result;
}

bool isShowing(AtspiAccessible* element) {
  std::unique_ptr<AtspiStateSet, GObjectRelease> states(atspi_accessible_get_state_set(element));
  return states && atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING);
}

// Everything shown under `element`, depth first; bounded, since the tree comes from another
// process.
void collectShown(AtspiAccessible* element, int depth, std::vector<AccessibleObject>& found) {
  if (depth > 40 || found.size() > 5000) return;
  const int count = atspi_accessible_get_child_count(element, nullptr);
  for (int index = 0; index < count; ++index) {
    AccessibleRef child(atspi_accessible_get_child_at_index(element, index, nullptr));
    if (!child || !isShowing(child.get())) continue;
    found.push_back({ownedText(atspi_accessible_get_role_name(child.get(), nullptr)),
                     ownedText(atspi_accessible_get_name(child.get(), nullptr)),
                     ownedText(atspi_accessible_get_description(child.get(), nullptr))});
    collectShown(child.get(), depth + 1, found);
  }
}

// What the application with process id `pid` shows now, read afresh (not from the cache).
std::vector<AccessibleObject> shownBy(pid_t pid) {
  std::vector<AccessibleObject> found;
  AccessibleRef desktop(atspi_get_desktop(0));
  if (!desktop) return found;
  atspi_accessible_clear_cache(desktop.get());
  const int count = atspi_accessible_get_child_count(desktop.get(), nullptr);
  for (int index = 0; index < count; ++index) {
    AccessibleRef application(atspi_accessible_get_child_at_index(desktop.get(), index, nullptr));
    if (!application) continue;
    if (atspi_accessible_get_process_id(application.get(), nullptr) != static_cast<guint>(pid)) {
      continue;
    }
    collectShown(application.get(), 0, found);
  }
  return found;
}

// A control assistive technology must find: its role and name, and its description when given.
struct Expected {
  const char* role;
  const char* name;
  const char* description = nullptr;
};

bool matches(const AccessibleObject& object, const Expected& expected) {
  return object.role == expected.role && object.name == expected.name &&
         (expected.description == nullptr || object.description == expected.description);
}

std::string describe(const std::vector<AccessibleObject>& objects) {
  std::string text;
  for (const AccessibleObject& object : objects) {
    text += "  " + object.role + " \"" + object.name + "\" (" + object.description + ")\n";
  }
  return text;
}

struct Scene {
  const char* what;
  std::vector<Expected> present;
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
  ASSERT_EQ(host.readLine(std::chrono::seconds(20)), "ready");

  // The objects reach the bus a moment after the windows show, and the scene's controls come
  // and go with a cross-fade.
  std::vector<AccessibleObject> shown;
  const auto asExpected = [&] {
    shown = shownBy(host.pid());
    for (const Expected& expected : scene.present) {
      bool found = false;
      for (const AccessibleObject& object : shown) found = found || matches(object, expected);
      if (!found) return false;
    }
    for (const char* name : scene.absent) {
      for (const AccessibleObject& object : shown) {
        if (object.name == name) return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(platform::testing::waitUntil(asExpected, std::chrono::seconds(20)))
      << "shown:\n"
      << describe(shown);
}

INSTANTIATE_TEST_SUITE_P(
    Views, MainWindowAccessibilityTest,
    ::testing::Values(
        Scene{"idle",
              {{"push button", "History"},
               {"push button", "Settings"},
               {"push button", "Start recording",
                "Click to record, or hold Right \u2325 in any app"}},
              {}},
        Scene{"recording",
              {{"push button", "Stop recording", "Stops and transcribes the recording"},
               {"push button", "Discard recording"}},
              {"Click to stop", "Start recording"}},
        Scene{"finished-note",
              {{"push button", "Back"}, {"push button", "Copy"}, {"push button", "Share"}},
              {}},
        Scene{"upgrade-banner", {{"push button", "Dismiss"}}, {}},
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
