#pragma once

#include <string>

#include "platform/error/error.h"

namespace corvane {

enum class CohereAsrErrorKind {
  modelNotFound,
  encodingFailed,
  decodingFailed,
  invalidInput,
  generationFailed
};

// The Cohere recognizer's error; what() is the user-readable description, the case's prefix
// followed by the message.
class CohereAsrError : public platform::KindedError<CohereAsrErrorKind> {
 public:
  CohereAsrError(CohereAsrErrorKind kind, const std::string& message);

  const std::string& message() const { return message_; }

  static CohereAsrError modelNotFound(const std::string& message);
  static CohereAsrError encodingFailed(const std::string& message);
  static CohereAsrError decodingFailed(const std::string& message);
  static CohereAsrError invalidInput(const std::string& message);

 private:
  std::string message_;
};

}  // namespace corvane
