#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

// A test program of the standard main that tells where its folder is and then holds it until its
// standard input closes, so that a test can end it as ctest or a user would.
TEST(TestProgramFolderHolder, HoldsItsFolderUntilItsInputCloses) {
  std::printf("holding %s\n", std::getenv("TMPDIR"));
  std::fflush(stdout);
  // It waits in poll rather than in read: the thread sanitizer's runtime runs a signal's handler
  // at once only inside calls it knows to block, and read is none of them, so a signal sent to
  // end the holder would wait for input that never comes.
  pollfd input{STDIN_FILENO, POLLIN, 0};
  char byte = 0;
  while (true) {
    if (::poll(&input, 1, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (::read(STDIN_FILENO, &byte, 1) <= 0) break;
  }
}
