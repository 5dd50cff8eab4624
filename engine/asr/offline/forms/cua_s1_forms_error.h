#pragma once

#include <string>

#include "platform/error/error.h"

namespace corvane {

enum class CuaS1FormsErrorKind {
  invalidOptionCount,
  emptyOption,
  invalidModel,
  invalidOutput,
  emptyContext
};

// The form option classifier's error; what() is its user-readable description.
class CuaS1FormsError : public platform::KindedError<CuaS1FormsErrorKind> {
 public:
  static CuaS1FormsError invalidOptionCount(int count);
  static CuaS1FormsError emptyOption(int index);
  static CuaS1FormsError invalidModel(const std::string& message);
  static CuaS1FormsError invalidOutput(const std::string& message);
  static CuaS1FormsError emptyContext();

  // The case's payload: the count or the index, the message; nothing for emptyContext.
  int number() const { return number_; }
  const std::string& message() const { return message_; }

  friend bool operator==(const CuaS1FormsError& a, const CuaS1FormsError& b) {
    return a.kind() == b.kind() && a.number_ == b.number_ && a.message_ == b.message_;
  }

 private:
  CuaS1FormsError(CuaS1FormsErrorKind kind, const std::string& description, int number,
                  std::string message)
      : KindedError(kind, description), number_(number), message_(std::move(message)) {}

  int number_ = 0;
  std::string message_;
};

}  // namespace corvane
