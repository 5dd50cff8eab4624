#pragma once

#include <exception>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform::async {

// What an operation ended with: its value (nothing for T = void) or the exception it threw.
template <typename T>
class Outcome {
  struct Nothing {};
  using Stored = std::conditional_t<std::is_void_v<T>, Nothing, T>;

 public:
  bool isSet() const { return !std::holds_alternative<std::monostate>(state_); }

  template <typename... Args>
  void setValue(Args&&... args) {
    state_.template emplace<Stored>(std::forward<Args>(args)...);
  }
  void setError(std::exception_ptr error) { state_ = std::move(error); }

  // The value, or the exception rethrown. Only once set.
  T get() const& {
    rethrowError();
    if constexpr (!std::is_void_v<T>) return std::get<Stored>(state_);
  }
  T take() && {
    rethrowError();
    if constexpr (!std::is_void_v<T>) return std::get<Stored>(std::move(state_));
  }

 private:
  void rethrowError() const {
    if (const auto* error = std::get_if<std::exception_ptr>(&state_))
      std::rethrow_exception(*error);
  }

  std::variant<std::monostate, Stored, std::exception_ptr> state_;
};

}  // namespace platform::async
