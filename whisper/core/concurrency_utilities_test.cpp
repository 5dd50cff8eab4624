#include "whisper/core/concurrency_utilities.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace concurrency_utilities_test {
namespace {

using ferrowind::ConcurrencyUtilities::activeProcessorCount;

// The processors the test may run on, by number.
std::vector<int> allowedProcessors() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  EXPECT_EQ(::sched_getaffinity(0, sizeof mask, &mask), 0);
  std::vector<int> allowed;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &mask)) allowed.push_back(cpu);
  }
  return allowed;
}

// The count a thread sees once its mask holds only the first `count` allowed processors. The
// thread's mask goes with it, so the rest of the test keeps its own.
int countUnderMaskOf(const std::vector<int>& allowed, std::size_t count) {
  int seen = 0;
  std::thread([&] {
    cpu_set_t narrowed;
    CPU_ZERO(&narrowed);
    for (std::size_t i = 0; i < count; ++i) CPU_SET(allowed[i], &narrowed);
    ASSERT_EQ(::sched_setaffinity(0, sizeof narrowed, &narrowed), 0);
    seen = activeProcessorCount();
  }).join();
  return seen;
}

TEST(ConcurrencyUtilities, CountsTheProcessorsTheMaskAllowsNotTheMachines) {
  const std::vector<int> allowed = allowedProcessors();
  ASSERT_FALSE(allowed.empty());
  for (const std::size_t count : {std::size_t{1}, std::size_t{2}, allowed.size()}) {
    if (count > allowed.size()) continue;
    EXPECT_EQ(countUnderMaskOf(allowed, count), static_cast<int>(count)) << count;
  }
}

TEST(ConcurrencyUtilities, TheUnnarrowedCountIsAtLeastOneAndAtMostTheMachines) {
  const int count = activeProcessorCount();
  EXPECT_GE(count, 1);
  EXPECT_EQ(count, static_cast<int>(allowedProcessors().size()));
  EXPECT_LE(count, ::sysconf(_SC_NPROCESSORS_CONF));
}

}  // namespace
}  // namespace concurrency_utilities_test
