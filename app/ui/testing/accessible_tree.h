#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace sayl::testing {

// One object assistive technology reads: its role, name and description.
struct AccessibleObject {
  std::string role;
  std::string name;
  std::string description;
};

// A control assistive technology must find: its role and name, and its description when given.
struct ExpectedAccessible {
  const char* role;
  const char* name;
  const char* description = nullptr;
};

bool matches(const AccessibleObject& object, const ExpectedAccessible& expected);

// What the application with process id `pid` shows now, depth first, read afresh over the
// accessibility bus (not from the cache). Call atspi_init() first.
std::vector<AccessibleObject> accessiblesShownBy(pid_t pid);

// Waits until the application `pid` shows every one of `present` and no object named one of
// `absent` (names only decoration carries). The objects reach the bus a moment after a window
// shows, so it reads again until they do, failing only at the event limit; `shown` keeps the
// last reading.
::testing::AssertionResult waitForAccessibles(pid_t pid,
                                              const std::vector<ExpectedAccessible>& present,
                                              const std::vector<const char*>& absent,
                                              std::vector<AccessibleObject>& shown);

// One line per object, for a failure's message.
std::string describeAccessibles(const std::vector<AccessibleObject>& objects);

}  // namespace sayl::testing
