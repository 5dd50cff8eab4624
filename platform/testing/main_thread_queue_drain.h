#pragma once

namespace platform::testing {

// Makes the test program run what each test left queued for the main thread once the test has
// ended, its fixture gone: a task the test's objects cancelled when they went still waits there
// to be resumed, and only then ends and frees its frame. Without it, the coroutine would finish
// inside whichever later test first runs the event loop, or never. Call between InitGoogleTest
// and RUN_ALL_TESTS, with the Qt application made.
void drainMainThreadQueueAfterEachTest();

}  // namespace platform::testing
