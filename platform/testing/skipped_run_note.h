#pragma once

namespace platform::testing {

// Makes the test program print "Every selected test skipped itself" when it ran tests and each
// of them skipped (GTEST_SKIP: a stand-in program is missing). CTest runs a whole suite in one
// process and reports the suite as skipped on that line, rather than as passed. Call between
// InitGoogleTest and RUN_ALL_TESTS.
void noteWhenEveryTestSkipped();

}  // namespace platform::testing
