#include "platform/audio/pulse/event_thread.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace platform::audio {

struct EventThread::Queue {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;
  bool finishing = false;

  void run() {
    pthread_setname_np(pthread_self(), "audio-events");
    std::unique_lock guard(lock);
    while (true) {
      wake.wait(guard, [this] { return finishing || !jobs.empty(); });
      if (jobs.empty()) return;
      std::function<void()> job = std::move(jobs.front());
      jobs.pop_front();
      guard.unlock();
      job();
      job = nullptr;  // captured state goes before the lock is taken again
      guard.lock();
    }
  }
};

EventThread::EventThread()
    : queue_(std::make_shared<Queue>()), thread_([queue = queue_] { queue->run(); }) {}

EventThread::~EventThread() {
  {
    std::lock_guard guard(queue_->lock);
    queue_->finishing = true;
  }
  queue_->wake.notify_one();
  if (isCurrent()) {
    thread_.detach();  // the thread holds the queue itself and ends after the last job
  } else {
    thread_.join();
  }
}

void EventThread::post(std::function<void()> job) {
  {
    std::lock_guard guard(queue_->lock);
    queue_->jobs.push_back(std::move(job));
  }
  queue_->wake.notify_one();
}

}  // namespace platform::audio
