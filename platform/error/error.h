#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace platform {

// Base of every error the system throws. Each error enumeration of the system is a subclass
// with a `Kind` and its user-readable description as what().
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An error enumeration: `kind()` tells the case, what() the text the user may read.
template <typename KindType>
class KindedError : public Error {
 public:
  using Kind = KindType;

  KindedError(Kind kind, const std::string& description) : Error(description), kind_(kind) {}

  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// Thrown by waits and sleeps whose caller asked them to stop.
class CancellationError : public Error {
 public:
  CancellationError() : Error("The operation was cancelled.") {}
};

// Whether `error` is a CancellationError; false for none.
inline bool isCancellation(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const CancellationError&) {
    return true;
  } catch (...) {
  }
  return false;
}

}  // namespace platform
