#pragma once

#include <string>

#include "platform/error/error.h"

namespace corvane {

enum class Nemotron3ErrorKind { modelLoadFailed, inferenceFailed, invalidState };

class Nemotron3Error : public platform::KindedError<Nemotron3ErrorKind> {
 public:
  Nemotron3Error(Nemotron3ErrorKind kind, const std::string& message);

  static Nemotron3Error modelLoadFailed(const std::string& message);
  static Nemotron3Error inferenceFailed(const std::string& message);
  static Nemotron3Error invalidState(const std::string& message);

  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

}  // namespace corvane
