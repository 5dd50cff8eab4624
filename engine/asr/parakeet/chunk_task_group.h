#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "engine/asr/parakeet/chunk_processor.h"

namespace corvane {

// The chunk decodes of one transcription, each on a thread of its own, handed back in the order
// they finish. Destroying the group asks every task still running to stop and waits for all of
// them, so an error anywhere leaves no decode behind.
class ChunkTaskGroup {
 public:
  using Task = std::function<ChunkProcessor::TaskResult(std::stop_token)>;

  // A stop requested through `callerStop` reaches every task.
  explicit ChunkTaskGroup(std::stop_token callerStop);
  ~ChunkTaskGroup();
  ChunkTaskGroup(const ChunkTaskGroup&) = delete;
  ChunkTaskGroup& operator=(const ChunkTaskGroup&) = delete;

  // Starts `task` with the group's stop token.
  void add(Task task);
  // Waits for the next task to finish and returns its result, or throws its error. Must not be
  // called when no task is running or unread.
  ChunkProcessor::TaskResult next();

 private:
  struct Finished {
    std::size_t slot = 0;
    std::optional<ChunkProcessor::TaskResult> result;
    std::exception_ptr error;
  };

  std::stop_source stopSource_;
  std::optional<std::stop_callback<std::function<void()>>> forwardStop_;
  std::mutex mutex_;
  std::condition_variable finishedChanged_;
  std::deque<Finished> finished_;
  std::map<std::size_t, std::thread> threads_;
  std::size_t nextSlot_ = 0;
};

}  // namespace corvane
