#include "platform/audio/pulse/event_thread.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>

namespace platform::audio {

struct EventThread::Queue {
  explicit Queue(const char* threadName) : name(threadName) {}

  const std::string name;
  std::mutex lock;
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;
  bool finishing = false;

  void run() {
    pthread_setname_np(pthread_self(), name.c_str());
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

EventThread::EventThread(const char* name)
    : queue_(std::make_shared<Queue>(name)), thread_([queue = queue_] { queue->run(); }) {}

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

void EventThread::finishPosted() {
  if (isCurrent()) return;
  // The job keeps the promise alive until it has finished setting it.
  auto reached = std::make_shared<std::promise<void>>();
  std::future<void> done = reached->get_future();
  post([reached] { reached->set_value(); });
  done.wait();
}

}  // namespace platform::audio
