#include "app/ui/testing/accessible_tree.h"

#include <atspi/atspi.h>

#include <memory>

#include "platform/testing/wait_until.h"

namespace sayl::testing {

namespace {

struct GObjectRelease {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using AccessibleRef = std::unique_ptr<AtspiAccessible, GObjectRelease>;

std::string ownedAccessibleText(gchar* text) {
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
    found.push_back({ownedAccessibleText(atspi_accessible_get_role_name(child.get(), nullptr)),
                     ownedAccessibleText(atspi_accessible_get_name(child.get(), nullptr)),
                     ownedAccessibleText(atspi_accessible_get_description(child.get(), nullptr))});
    collectShown(child.get(), depth + 1, found);
  }
}

}  // namespace

bool matches(const AccessibleObject& object, const ExpectedAccessible& expected) {
  return object.role == expected.role && object.name == expected.name &&
         (expected.description == nullptr || object.description == expected.description);
}

std::vector<AccessibleObject> accessiblesShownBy(pid_t pid) {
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

::testing::AssertionResult waitForAccessibles(pid_t pid,
                                              const std::vector<ExpectedAccessible>& present,
                                              const std::vector<const char*>& absent,
                                              std::vector<AccessibleObject>& shown) {
  const auto asExpected = [&] {
    shown = accessiblesShownBy(pid);
    for (const ExpectedAccessible& expected : present) {
      bool found = false;
      for (const AccessibleObject& object : shown) found = found || matches(object, expected);
      if (!found) return false;
    }
    for (const char* name : absent) {
      for (const AccessibleObject& object : shown) {
        if (object.name == name) return false;
      }
    }
    return true;
  };
  return platform::testing::waitUntil(asExpected, "the expected objects on the accessibility bus");
}

std::string describeAccessibles(const std::vector<AccessibleObject>& objects) {
  std::string text;
  for (const AccessibleObject& object : objects) {
    text += "  " + object.role + " \"" + object.name + "\" (" + object.description + ")\n";
  }
  return text;
}

}  // namespace sayl::testing
