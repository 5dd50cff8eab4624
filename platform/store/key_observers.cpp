#include "platform/store/key_observers.h"

#include <algorithm>

namespace platform::store {

void KeyObserver::call(const std::string& key) {
  {
    std::lock_guard lock(mutex_);
    if (cancelled_) return;
    runningOn_.push_back(std::this_thread::get_id());
  }
  struct FinishOnExit {
    KeyObserver& observer;
    ~FinishOnExit() { observer.finishCall(); }
  } finishOnExit{*this};
  callback_(key);
}

void KeyObserver::finishCall() {
  {
    std::lock_guard lock(mutex_);
    runningOn_.erase(std::find(runningOn_.begin(), runningOn_.end(), std::this_thread::get_id()));
  }
  callFinished_.notify_all();
}

void KeyObserver::cancel() {
  std::unique_lock lock(mutex_);
  cancelled_ = true;
  const std::thread::id self = std::this_thread::get_id();
  callFinished_.wait(lock, [this, self] {
    return std::all_of(runningOn_.begin(), runningOn_.end(),
                       [self](std::thread::id running) { return running == self; });
  });
}

std::shared_ptr<KeyObserver> KeyObservers::add(const std::string& key,
                                               KeyObserver::Callback callback) {
  auto observer = std::make_shared<KeyObserver>(std::move(callback));
  std::lock_guard lock(mutex_);
  observers_.emplace(key, observer);
  return observer;
}

void KeyObservers::remove(const std::string& key, const std::shared_ptr<KeyObserver>& observer) {
  std::lock_guard lock(mutex_);
  const auto [first, last] = observers_.equal_range(key);
  const auto found = std::find_if(
      first, last, [&observer](const auto& entry) { return entry.second == observer; });
  if (found != last) observers_.erase(found);
}

void KeyObservers::notify(const std::string& key) {
  std::vector<std::shared_ptr<KeyObserver>> current;
  {
    std::lock_guard lock(mutex_);
    const auto [first, last] = observers_.equal_range(key);
    for (auto entry = first; entry != last; ++entry) current.push_back(entry->second);
  }
  for (const auto& observer : current) observer->call(key);
}

}  // namespace platform::store
