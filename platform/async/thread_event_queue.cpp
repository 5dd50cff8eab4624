#include "platform/async/thread_event_queue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace platform::async {
namespace {

QEvent::Type runNextEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

}  // namespace

// Lives in the queue's thread, so Qt delivers its events there.
class ThreadEventQueue::Receiver final : public QObject {
 public:
  explicit Receiver(ThreadEventQueue& queue) : queue_(queue) {}

  bool event(QEvent* event) override {
    if (!isRunNext(*event)) return QObject::event(event);
    queue_.runNext();
    return true;
  }

 private:
  // Read under the queue's lock, which the event was made under: Qt hands events between threads
  // under locks that the thread sanitizer cannot see.
  bool isRunNext(const QEvent& event) const {
    std::lock_guard lock(queue_.mutex_);
    return event.type() == runNextEventType();
  }

  ThreadEventQueue& queue_;
};

struct ThreadEventQueue::ThreadSlot {
  std::shared_ptr<ThreadEventQueue> queue;

  ~ThreadSlot() {
    if (queue) queue->close();
  }
};

std::shared_ptr<ThreadEventQueue> ThreadEventQueue::current() {
  thread_local ThreadSlot slot;
  if (!slot.queue) slot.queue = std::make_shared<ThreadEventQueue>(Key{});
  return slot.queue;
}

ThreadEventQueue::ThreadEventQueue(Key) : receiver_(std::make_unique<Receiver>(*this)) {}

ThreadEventQueue::~ThreadEventQueue() = default;

void ThreadEventQueue::post(std::function<void()> call) {
  std::lock_guard lock(mutex_);
  if (!receiver_) return;
  calls_.push_back(std::move(call));
  callQueued_.notify_one();
  if (draining_) return;
  // Qt takes ownership of the event.
  QCoreApplication::postEvent(receiver_.get(),
                              std::make_unique<QEvent>(runNextEventType()).release());
}

void ThreadEventQueue::resume(std::coroutine_handle<> awaiting) {
  post([awaiting] { awaiting.resume(); });
}

std::size_t ThreadEventQueue::pendingCount() const {
  std::lock_guard lock(mutex_);
  return calls_.size();
}

void ThreadEventQueue::drain() {
  {
    std::lock_guard lock(mutex_);
    draining_ = true;
  }
  while (true) {
    std::function<void()> call;
    {
      std::lock_guard lock(mutex_);
      if (calls_.empty()) {
        draining_ = false;
        return;
      }
      call = std::move(calls_.front());
      calls_.pop_front();
    }
    call();
  }
}

void ThreadEventQueue::runFor(std::chrono::milliseconds duration) {
  const auto until = std::chrono::steady_clock::now() + duration;
  while (true) {
    std::function<void()> call;
    {
      std::unique_lock lock(mutex_);
      if (!callQueued_.wait_until(lock, until, [this] { return !calls_.empty(); })) return;
      call = std::move(calls_.front());
      calls_.pop_front();
    }
    call();
  }
}

void ThreadEventQueue::close() {
  drain();
  // Destroyed after the lock is released: dropped calls may own things that post here again.
  std::unique_ptr<Receiver> receiver;
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    receiver = std::move(receiver_);
    dropped = std::move(calls_);
  }
}

void ThreadEventQueue::runNext() noexcept {
  std::function<void()> call;
  {
    std::lock_guard lock(mutex_);
    if (calls_.empty()) return;
    call = std::move(calls_.front());
    calls_.pop_front();
  }
  call();
}

}  // namespace platform::async
