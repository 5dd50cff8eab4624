#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace larkspur {

// Runs a decoder's progress reports one after another on a thread of its own, so that a slow
// caller never holds up the token loop. Reports still queued when the worker goes are dropped.
class ProgressCallbackWorker {
 public:
  ProgressCallbackWorker() = default;
  ~ProgressCallbackWorker();
  ProgressCallbackWorker(const ProgressCallbackWorker&) = delete;
  ProgressCallbackWorker& operator=(const ProgressCallbackWorker&) = delete;

  void post(std::function<void()> report);

 private:
  void runReports(std::stop_token stop);

  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<std::function<void()>> reports_;
  std::jthread thread_;
};

}  // namespace larkspur
