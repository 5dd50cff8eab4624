#pragma once

#include <atomic>
#include <cstdint>

namespace larkspur {

// How far a transcription has come, in samples of its clip ranges. Read from any thread while
// the transcription writes it.
class TranscriptionProgressCounter {
 public:
  std::int64_t totalUnitCount() const { return total_.load(std::memory_order_relaxed); }
  void setTotalUnitCount(std::int64_t count) { total_.store(count, std::memory_order_relaxed); }
  std::int64_t completedUnitCount() const { return completed_.load(std::memory_order_relaxed); }
  void setCompletedUnitCount(std::int64_t count) {
    completed_.store(count, std::memory_order_relaxed);
  }

 private:
  std::atomic<std::int64_t> total_{0};
  std::atomic<std::int64_t> completed_{0};
};

}  // namespace larkspur
