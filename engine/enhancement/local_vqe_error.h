#pragma once

#include <cstdint>
#include <string>

#include "platform/error/error.h"

namespace corvane {

enum class LocalVqeErrorKind {
  modelLoadingFailed,
  lengthMismatch,
  modelProcessingFailed,
  notInitialized
};

// The error of the whole LocalVQE engine.
class LocalVqeError : public platform::KindedError<LocalVqeErrorKind> {
 public:
  static LocalVqeError modelLoadingFailed(const std::string& message);
  static LocalVqeError lengthMismatch(std::int64_t mic, std::int64_t reference);
  static LocalVqeError modelProcessingFailed(const std::string& message);
  static LocalVqeError notInitialized();

 private:
  using KindedError::KindedError;
};

}  // namespace corvane
