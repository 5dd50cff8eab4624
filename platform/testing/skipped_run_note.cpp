#include "platform/testing/skipped_run_note.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace platform::testing {
namespace {

class SkippedRunNote : public ::testing::EmptyTestEventListener {
 public:
  void OnTestProgramEnd(const ::testing::UnitTest& unitTest) override {
    const int ran = unitTest.test_to_run_count();
    if (ran > 0 && unitTest.skipped_test_count() == ran && unitTest.failed_test_count() == 0 &&
        !unitTest.ad_hoc_test_result().Failed()) {
      std::printf("Every selected test skipped itself\n");
      std::fflush(stdout);
    }
  }
};

}  // namespace

void noteWhenEveryTestSkipped() {
  ::testing::UnitTest::GetInstance()->listeners().Append(new SkippedRunNote);
}

}  // namespace platform::testing
