#pragma once

namespace ferrowind::ConcurrencyUtilities {

// The processors this process may run on: those of its affinity mask (which taskset, a
// container's cpuset or a batch scheduler narrow), not every processor the machine has. Read at
// each call, so a mask changed meanwhile counts. At least 1.
int activeProcessorCount();

}  // namespace ferrowind::ConcurrencyUtilities
