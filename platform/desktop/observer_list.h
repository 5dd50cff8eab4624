#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/desktop/sleep_wake.h"

namespace platform::desktop {

// Observers of one announcement. A subscription may outlive the list (and the list the
// subscription); an observer added or removed while the list notifies takes effect afterwards.
template <typename... Args>
class ObserverList {
 public:
  using Observer = std::function<void(Args...)>;

  std::unique_ptr<Subscription> add(Observer observer) {
    const std::uint64_t id = state_->nextId++;
    state_->observers.emplace(id, std::make_shared<Observer>(std::move(observer)));
    return std::make_unique<Entry>(state_, id);
  }

  void notify(Args... args) const {
    std::vector<std::weak_ptr<Observer>> current;
    for (const auto& [id, observer] : state_->observers) current.push_back(observer);
    for (const auto& weak : current) {
      if (const auto observer = weak.lock()) (*observer)(args...);
    }
  }

  bool empty() const { return state_->observers.empty(); }

 private:
  struct State {
    std::uint64_t nextId = 0;
    std::map<std::uint64_t, std::shared_ptr<Observer>> observers;
  };

  class Entry : public Subscription {
   public:
    Entry(std::weak_ptr<State> state, std::uint64_t id) : state_(std::move(state)), id_(id) {}
    ~Entry() override {
      if (const auto state = state_.lock()) state->observers.erase(id_);
    }

   private:
    std::weak_ptr<State> state_;
    std::uint64_t id_;
  };

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace platform::desktop
