#pragma once

#include <functional>
#include <memory>
#include <thread>

namespace platform::audio {

// A thread of the audio layer that runs posted jobs one at a time, in order: the connection's
// event thread, where callbacks that may query the server run (a query from the server
// connection's own thread would wait on itself), and each capture's delivery thread. Destruction
// runs the jobs already posted, then joins; when one of its own jobs destroys it, the thread
// finishes the queue by itself and ends.
class EventThread {
 public:
  // `name` is the thread's name in debuggers and process lists (at most 15 bytes).
  explicit EventThread(const char* name = "audio-events");
  ~EventThread();
  EventThread(const EventThread&) = delete;
  EventThread& operator=(const EventThread&) = delete;

  void post(std::function<void()> job);
  // Returns once every job posted before the call has run. From one of its own jobs it returns
  // at once, since it would wait there on itself.
  void finishPosted();
  bool isCurrent() const { return thread_.get_id() == std::this_thread::get_id(); }

 private:
  struct Queue;
  std::shared_ptr<Queue> queue_;
  std::thread thread_;
};

}  // namespace platform::audio
