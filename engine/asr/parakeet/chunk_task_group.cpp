#include "engine/asr/parakeet/chunk_task_group.h"

#include <utility>

namespace corvane {

ChunkTaskGroup::ChunkTaskGroup(std::stop_token callerStop) {
  forwardStop_.emplace(std::move(callerStop),
                       std::function<void()>([this] { stopSource_.request_stop(); }));
}

ChunkTaskGroup::~ChunkTaskGroup() {
  stopSource_.request_stop();
  for (auto& [slot, thread] : threads_) thread.join();
}

void ChunkTaskGroup::add(Task task) {
  const std::size_t slot = nextSlot_++;
  threads_.emplace(
      slot, std::thread([this, slot, task = std::move(task), stop = stopSource_.get_token()] {
        Finished outcome;
        outcome.slot = slot;
        try {
          outcome.result = task(stop);
        } catch (...) {
          outcome.error = std::current_exception();
        }
        const std::lock_guard lock(mutex_);
        finished_.push_back(std::move(outcome));
        finishedChanged_.notify_all();
      }));
}

ChunkProcessor::TaskResult ChunkTaskGroup::next() {
  Finished outcome;
  {
    std::unique_lock lock(mutex_);
    finishedChanged_.wait(lock, [this] { return !finished_.empty(); });
    outcome = std::move(finished_.front());
    finished_.pop_front();
  }
  const auto thread = threads_.find(outcome.slot);
  thread->second.join();
  threads_.erase(thread);
  if (outcome.error) std::rethrow_exception(outcome.error);
  return std::move(*outcome.result);
}

}  // namespace corvane
