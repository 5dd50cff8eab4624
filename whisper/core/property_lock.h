#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace ferrowind {

// A value guarded by its own lock, so a field of a shared object can be read and written from
// several threads. Reading copies the value out; a copy of the wrapper shares the lock.
template <typename Value>
class PropertyLock {
 public:
  explicit PropertyLock(Value value = Value())
      : lock_(std::make_shared<std::mutex>()), value_(std::move(value)) {}

  Value get() const {
    const std::lock_guard lock(*lock_);
    return value_;
  }
  void set(Value value) {
    const std::lock_guard lock(*lock_);
    value_ = std::move(value);
  }
  // Reads a copy under the lock, lets `change` edit it, and writes it back under the lock: two
  // holds, not one step, so a write another thread makes in between is lost. Callers that need
  // the read and the write as one step keep a lock of their own around both.
  template <typename Change>
  void modify(Change change) {
    Value copy = get();
    change(copy);
    set(std::move(copy));
  }

 private:
  std::shared_ptr<std::mutex> lock_;
  Value value_;
};

}  // namespace ferrowind
