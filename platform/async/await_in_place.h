#pragma once

#include <coroutine>

namespace platform::async {

// g++ 12 copies the awaiter that QCoro's await_transform hands back by reference into the
// coroutine frame, and then awaits the copy. An awaiter that callbacks on other threads point
// into must stay where it is, so it is awaited through this copyable reference instead.
template <typename Awaiter>
class AwaitInPlace {
 public:
  explicit AwaitInPlace(Awaiter& awaiter) : awaiter_(awaiter) {}

  bool await_ready() { return awaiter_.await_ready(); }
  auto await_suspend(std::coroutine_handle<> awaiting) { return awaiter_.await_suspend(awaiting); }
  decltype(auto) await_resume() { return awaiter_.await_resume(); }

 private:
  Awaiter& awaiter_;
};

}  // namespace platform::async
