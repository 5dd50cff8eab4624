#pragma once

#include <string>

#include "platform/error/error.h"

namespace corvane {

enum class TTSErrorKind { downloadFailed, corruptedModel, modelNotFound, processingFailed };

// The error of the shared English lexicon cache; every case carries one string.
class TTSError : public platform::KindedError<TTSErrorKind> {
 public:
  TTSError(TTSErrorKind kind, const std::string& payload);

  const std::string& payload() const { return payload_; }

  static TTSError downloadFailed(const std::string& message);
  static TTSError corruptedModel(const std::string& modelName);
  static TTSError modelNotFound(const std::string& modelName);
  static TTSError processingFailed(const std::string& message);

 private:
  std::string payload_;
};

}  // namespace corvane
