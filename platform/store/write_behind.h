#pragma once

#include <chrono>

#include "platform/clock/clock.h"

namespace platform::store {

// How a store writes behind its changes: on a thread of its own, `delay` after the first change
// not yet written, with every change made meanwhile. A change is in the store, and its observers
// have heard of it, when the change returns; only the disk comes later.
struct WriteBehind {
  clock::Clock& clock;
  clock::Duration delay;
};

// How long the application's stores hold their changes back: a run of changes (a field typed
// into, a slider dragged) costs each store one write every half second, and none of them waits
// for the disk.
inline constexpr std::chrono::milliseconds standardWriteDelay{500};

inline WriteBehind standardWriteBehind() {
  return WriteBehind{clock::suspendingClock(), standardWriteDelay};
}

}  // namespace platform::store
