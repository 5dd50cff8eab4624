#pragma once

#include <string>

#include "platform/error/error.h"

namespace corvane {

enum class NeuTtsSynthesisErrorKind { missingOutput, noSpeechGenerated, invalidTopK };

// What a NeuTTS-2E synthesis reports besides the prompt's, the files' and the runtime's errors.
class NeuTtsSynthesisError : public platform::KindedError<NeuTtsSynthesisErrorKind> {
 public:
  // `what` names a feature, a list of features or a conversion problem.
  static NeuTtsSynthesisError missingOutput(const std::string& what);
  static NeuTtsSynthesisError noSpeechGenerated();
  // Sampling keeps the k best candidates, so fewer than one leaves nothing to draw from.
  static NeuTtsSynthesisError invalidTopK(int topK);

 private:
  using KindedError::KindedError;
};

}  // namespace corvane
