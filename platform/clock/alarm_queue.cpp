#include "platform/clock/alarm_queue.h"

#include <thread>
#include <utility>

namespace platform::clock {

struct AlarmQueue::Entry {
  enum class State { pending, running, done };

  State state = State::pending;
  std::function<void()> fire;
  std::multimap<Instant, std::shared_ptr<Entry>>::iterator position;
  std::thread::id runner;
};

// The handle keeps the queue alive, so an alarm may outlive the clock that set it.
class AlarmQueue::Handle final : public Alarm {
 public:
  Handle(std::shared_ptr<AlarmQueue> queue, std::shared_ptr<Entry> entry)
      : queue_(std::move(queue)), entry_(std::move(entry)) {}
  ~Handle() override { cancel(); }

  void cancel() override { queue_->cancel(*entry_); }

 private:
  std::shared_ptr<AlarmQueue> queue_;
  std::shared_ptr<Entry> entry_;
};

std::shared_ptr<AlarmQueue> AlarmQueue::create() { return std::make_shared<AlarmQueue>(Key{}); }

AlarmQueue::Added AlarmQueue::add(Instant deadline, std::function<void()> fire) {
  auto entry = std::make_shared<Entry>();
  entry->fire = std::move(fire);
  std::lock_guard lock(mutex_);
  entry->position = pending_.emplace(deadline, entry);
  const bool isEarliest = entry->position == pending_.begin();
  return Added{std::make_unique<Handle>(shared_from_this(), std::move(entry)), isEarliest};
}

std::optional<AlarmQueue::Firing> AlarmQueue::takeDue(Instant upTo) {
  std::lock_guard lock(mutex_);
  if (pending_.empty() || pending_.begin()->first > upTo) return std::nullopt;
  auto [deadline, entry] = *pending_.begin();
  pending_.erase(pending_.begin());
  entry->state = Entry::State::running;
  entry->runner = std::this_thread::get_id();
  auto fire = std::move(entry->fire);
  return Firing(shared_from_this(), std::move(entry), deadline, std::move(fire));
}

std::optional<Instant> AlarmQueue::earliestDeadline() const {
  std::lock_guard lock(mutex_);
  if (pending_.empty()) return std::nullopt;
  return pending_.begin()->first;
}

std::size_t AlarmQueue::size() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

void AlarmQueue::cancel(Entry& entry) {
  // Declared before the lock: the callback's captures may own alarms of this queue, so they are
  // destroyed only after the lock is released.
  std::function<void()> dropped;
  std::unique_lock lock(mutex_);
  switch (entry.state) {
    case Entry::State::pending:
      dropped = std::move(entry.fire);
      pending_.erase(entry.position);
      entry.state = Entry::State::done;
      break;
    case Entry::State::running:
      // A callback that cancels its own alarm must not wait for itself.
      if (entry.runner != std::this_thread::get_id()) {
        finished_.wait(lock, [&entry] { return entry.state == Entry::State::done; });
      }
      break;
    case Entry::State::done:
      break;
  }
}

void AlarmQueue::finish(Entry& entry) {
  std::lock_guard lock(mutex_);
  entry.state = Entry::State::done;
  finished_.notify_all();
}

AlarmQueue::Firing::Firing(std::shared_ptr<AlarmQueue> queue, std::shared_ptr<Entry> entry,
                           Instant deadline, std::function<void()> fire)
    : queue_(std::move(queue)),
      entry_(std::move(entry)),
      deadline_(deadline),
      fire_(std::move(fire)) {}

AlarmQueue::Firing::~Firing() {
  if (!entry_) return;
  // The callback and its captures are gone before a waiting canceller goes on.
  fire_ = nullptr;
  queue_->finish(*entry_);
}

void AlarmQueue::Firing::run() noexcept {
  auto fire = std::move(fire_);
  fire();
}

}  // namespace platform::clock
