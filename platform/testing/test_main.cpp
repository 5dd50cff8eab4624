#include <gtest/gtest.h>

#include "platform/testing/skipped_run_note.h"

// GoogleTest's own main, for the tests that need no Qt application (or make their own).
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  platform::testing::noteWhenEveryTestSkipped();
  return RUN_ALL_TESTS();
}
