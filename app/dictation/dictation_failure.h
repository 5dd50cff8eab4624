#pragma once

#include <string_view>

namespace sayl {

// Why a dictation ended with nothing pasted, as the recording indicator tells the user: what
// happened, or the next step, in a few words that fit the pill.
enum class DictationFailure {
  nothingPasted,  // a failure with no more to say (the recording or transcription failed)
  noModel,
  noSpeech,
  silentMicrophone,
  noMicrophone,
};

constexpr std::string_view failureText(DictationFailure failure) {
  switch (failure) {
    case DictationFailure::nothingPasted:
      return "Nothing pasted";
    case DictationFailure::noModel:
      return "Choose a model in Settings";
    case DictationFailure::noSpeech:
      return "No speech was heard";
    case DictationFailure::silentMicrophone:
      return "The microphone is silent";
    case DictationFailure::noMicrophone:
      return "No microphone found";
  }
  return {};
}

}  // namespace sayl
