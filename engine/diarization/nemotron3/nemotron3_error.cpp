#include "engine/diarization/nemotron3/nemotron3_error.h"

namespace corvane {

namespace {

std::string nemotron3ErrorDescription(Nemotron3ErrorKind kind, const std::string& message) {
  switch (kind) {
    case Nemotron3ErrorKind::modelLoadFailed:
      return "Failed to load Nemotron 3 diarization model: " + message;
    case Nemotron3ErrorKind::inferenceFailed:
      return "Nemotron 3 diarization inference failed: " + message;
    case Nemotron3ErrorKind::invalidState:
      return "Invalid Nemotron 3 diarization state: " + message;
  }
  return message;
}

}  // namespace

Nemotron3Error::Nemotron3Error(Nemotron3ErrorKind kind, const std::string& message)
    : KindedError(kind, nemotron3ErrorDescription(kind, message)), message_(message) {}

Nemotron3Error Nemotron3Error::modelLoadFailed(const std::string& message) {
  return {Nemotron3ErrorKind::modelLoadFailed, message};
}

Nemotron3Error Nemotron3Error::inferenceFailed(const std::string& message) {
  return {Nemotron3ErrorKind::inferenceFailed, message};
}

Nemotron3Error Nemotron3Error::invalidState(const std::string& message) {
  return {Nemotron3ErrorKind::invalidState, message};
}

}  // namespace corvane
