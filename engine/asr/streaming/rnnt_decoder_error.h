#pragma once

#include <string>

#include "platform/error/error.h"

namespace corvane {

enum class RnntDecoderErrorKind { missingOutput };

// A prediction of the end-of-utterance decoder lacked an output it needs.
class RnntDecoderError : public platform::KindedError<RnntDecoderErrorKind> {
 public:
  static RnntDecoderError missingOutput(const std::string& name) {
    return RnntDecoderError(RnntDecoderErrorKind::missingOutput,
                            "RNNT decoder missing expected output: " + name);
  }

 private:
  using KindedError::KindedError;
};

}  // namespace corvane
