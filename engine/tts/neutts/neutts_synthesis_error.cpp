#include "engine/tts/neutts/neutts_synthesis_error.h"

namespace corvane {

NeuTtsSynthesisError NeuTtsSynthesisError::missingOutput(const std::string& what) {
  return {NeuTtsSynthesisErrorKind::missingOutput,
          "Model output '" + what + "' missing or has unexpected type"};
}

NeuTtsSynthesisError NeuTtsSynthesisError::noSpeechGenerated() {
  return {NeuTtsSynthesisErrorKind::noSpeechGenerated,
          "The language model produced no speech tokens"};
}

NeuTtsSynthesisError NeuTtsSynthesisError::invalidTopK(int topK) {
  return {NeuTtsSynthesisErrorKind::invalidTopK,
          "topK must be at least 1 (got " + std::to_string(topK) + ")"};
}

}  // namespace corvane
