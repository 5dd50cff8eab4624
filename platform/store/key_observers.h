#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::store {

// One registered callback. Shared by the registry and by each notification in progress, so a
// callback that ends its own observation stays alive until it returns.
class KeyObserver {
 public:
  using Callback = std::function<void(const std::string& key)>;

  explicit KeyObserver(Callback callback) : callback_(std::move(callback)) {}

  // Runs the callback unless the observer is cancelled.
  void call(const std::string& key);

  // Once this returns the callback does not start again, and no call of it is still running on
  // another thread. A call on this thread (a callback ending its own observation) carries on.
  void cancel();

 private:
  void finishCall();

  const Callback callback_;
  std::mutex mutex_;
  std::condition_variable callFinished_;
  bool cancelled_ = false;
  std::vector<std::thread::id> runningOn_;  // one entry per call in progress
};

// The observers of a store, by key. Thread-safe; callbacks run outside its lock.
class KeyObservers {
 public:
  std::shared_ptr<KeyObserver> add(const std::string& key, KeyObserver::Callback callback);
  void remove(const std::string& key, const std::shared_ptr<KeyObserver>& observer);
  // Calls each observer of `key` registered now, on this thread.
  void notify(const std::string& key);

 private:
  std::mutex mutex_;
  std::multimap<std::string, std::shared_ptr<KeyObserver>> observers_;
};

}  // namespace platform::store
