#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

TEST(DependencyCheck, GoogleTestRuns) { EXPECT_EQ(1 + 1, 2); }

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  benchmark::Initialize(&argc, argv);
  return RUN_ALL_TESTS();
}
