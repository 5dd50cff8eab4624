#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

// A test program of the standard main that tells where its folder is and then holds it until its
// standard input closes, so that a test can end it as ctest or a user would.
TEST(TestProgramFolderHolder, HoldsItsFolderUntilItsInputCloses) {
  std::printf("holding %s\n", std::getenv("TMPDIR"));
  std::fflush(stdout);
  char byte = 0;
  while (::read(STDIN_FILENO, &byte, 1) > 0) {
  }
}
