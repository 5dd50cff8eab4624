#include "whisper/core/concurrency_utilities.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace ferrowind::ConcurrencyUtilities {

int activeProcessorCount() {
  // The kernel refuses a set smaller than its own processor count; machines with more
  // processors than one cpu_set_t holds need a larger one.
  constexpr std::size_t largestTried = 64;  // sets of 1024 processors each
  for (std::size_t sets = 1; sets <= largestTried; sets *= 2) {
    std::vector<cpu_set_t> mask(sets);
    const std::size_t bytes = sets * sizeof(cpu_set_t);
    if (::sched_getaffinity(0, bytes, mask.data()) == 0) {
      return std::max(1, CPU_COUNT_S(bytes, mask.data()));
    }
    if (errno != EINVAL) break;
  }
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

}  // namespace ferrowind::ConcurrencyUtilities
