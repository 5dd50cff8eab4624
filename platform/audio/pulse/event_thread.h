#pragma once

#include <functional>
#include <memory>
#include <thread>

namespace platform::audio {

// The audio layer's event thread: runs posted jobs one at a time, in order. Callbacks that may
// query the server run here, never on the server connection's own thread (a query from there
// would wait on itself). Destruction runs the jobs already posted, then joins; when one of its
// own jobs destroys it, the thread finishes the queue by itself and ends.
class EventThread {
 public:
  EventThread();
  ~EventThread();
  EventThread(const EventThread&) = delete;
  EventThread& operator=(const EventThread&) = delete;

  void post(std::function<void()> job);
  bool isCurrent() const { return thread_.get_id() == std::this_thread::get_id(); }

 private:
  struct Queue;
  std::shared_ptr<Queue> queue_;
  std::thread thread_;
};

}  // namespace platform::audio
