#include <QApplication>

#include <gtest/gtest.h>

#include "platform/testing/main_thread_queue_drain.h"
#include "platform/testing/session_of_its_own.h"
#include "platform/testing/skipped_run_note.h"
#include "platform/testing/test_program_folders.h"

// Tests of windows and view models run on Qt's offscreen platform, so they need no display.
int main(int argc, char** argv) {
  platform::testing::takeASessionOfItsOwn();
  const platform::testing::TestProgramFolders folders;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  platform::testing::noteWhenEveryTestSkipped();
  platform::testing::drainMainThreadQueueAfterEachTest();
  return RUN_ALL_TESTS();
}
