#include <gtest/gtest.h>

#include "platform/testing/session_of_its_own.h"
#include "platform/testing/skipped_run_note.h"
#include "platform/testing/test_program_folders.h"

// GoogleTest's own main, for the tests that need no Qt application (or make their own).
int main(int argc, char** argv) {
  platform::testing::takeASessionOfItsOwn();
  const platform::testing::TestProgramFolders folders;
  testing::InitGoogleTest(&argc, argv);
  platform::testing::noteWhenEveryTestSkipped();
  return RUN_ALL_TESTS();
}
