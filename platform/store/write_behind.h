#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>

#include "platform/clock/clock.h"
#include "platform/files/atomic_file.h"

namespace platform::store {

// Puts one file on disk whole, or leaves the old one: files::writeFileAtomically, which throws
// files::FileError.
using FileWrite = std::function<void(const std::filesystem::path&, std::string_view)>;

// How a store writes behind its changes: on a thread of its own, `delay` after the first change
// not yet written, with every change made meanwhile. A change is in the store, and its observers
// have heard of it, when the change returns; only the disk comes later. A write that fails is
// kept and tried again. `writeFile` is how the files reach the disk: a test puts a slow or
// failing disk in its place.
struct WriteBehind {
  clock::Clock& clock;
  clock::Duration delay;
  FileWrite writeFile = files::writeFileAtomically;
};

// How long the application's stores hold their changes back: a run of changes (a field typed
// into, a slider dragged) costs each store one write every half second, and none of them waits
// for the disk.
inline constexpr std::chrono::milliseconds standardWriteDelay{500};

inline WriteBehind standardWriteBehind() {
  return WriteBehind{clock::suspendingClock(), standardWriteDelay};
}

}  // namespace platform::store
