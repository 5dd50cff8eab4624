#include "whisper/decoding/progress_callback_worker.h"

#include <utility>

namespace larkspur {

ProgressCallbackWorker::~ProgressCallbackWorker() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  thread_.join();
}

void ProgressCallbackWorker::post(std::function<void()> report) {
  {
    const std::lock_guard lock(mutex_);
    reports_.push_back(std::move(report));
    // Started on first use: most decoders report nothing.
    if (!thread_.joinable()) {
      thread_ = std::jthread([this](std::stop_token stop) { runReports(stop); });
    }
  }
  wake_.notify_one();
}

void ProgressCallbackWorker::runReports(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (wake_.wait(lock, stop, [this] { return !reports_.empty(); })) {
    std::function<void()> report = std::move(reports_.front());
    reports_.pop_front();
    lock.unlock();
    report();
    lock.lock();
  }
}

}  // namespace larkspur
