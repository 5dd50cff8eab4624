#include "engine/asr/offline/cohere/cohere_asr_error.h"

namespace corvane {
namespace {

std::string cohereErrorPrefix(CohereAsrErrorKind kind) {
  switch (kind) {
    case CohereAsrErrorKind::modelNotFound:
      return "Model not found: ";
    case CohereAsrErrorKind::encodingFailed:
      return "Encoding failed: ";
    case CohereAsrErrorKind::decodingFailed:
      return "Decoding failed: ";
    case CohereAsrErrorKind::invalidInput:
      return "Invalid input: ";
    case CohereAsrErrorKind::generationFailed:
      return "Generation failed: ";
  }
  return {};
}

}  // namespace

CohereAsrError::CohereAsrError(CohereAsrErrorKind kind, const std::string& message)
    : KindedError(kind, cohereErrorPrefix(kind) + message), message_(message) {}

CohereAsrError CohereAsrError::modelNotFound(const std::string& message) {
  return {CohereAsrErrorKind::modelNotFound, message};
}
CohereAsrError CohereAsrError::encodingFailed(const std::string& message) {
  return {CohereAsrErrorKind::encodingFailed, message};
}
CohereAsrError CohereAsrError::decodingFailed(const std::string& message) {
  return {CohereAsrErrorKind::decodingFailed, message};
}
CohereAsrError CohereAsrError::invalidInput(const std::string& message) {
  return {CohereAsrErrorKind::invalidInput, message};
}

}  // namespace corvane
