#include <QCoreApplication>

#include <gtest/gtest.h>

#include "platform/testing/main_thread_queue_drain.h"
#include "platform/testing/session_of_its_own.h"
#include "platform/testing/skipped_run_note.h"
#include "platform/testing/test_program_folders.h"

// Tests of main-thread code need a QCoreApplication for timers and queued calls; the tests
// themselves drive its event loop (QCoro::waitFor, processEvents).
int main(int argc, char** argv) {
  platform::testing::takeASessionOfItsOwn();
  const platform::testing::TestProgramFolders folders;
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  platform::testing::noteWhenEveryTestSkipped();
  platform::testing::drainMainThreadQueueAfterEachTest();
  return RUN_ALL_TESTS();
}
