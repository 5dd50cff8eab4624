#pragma once

#include <string_view>

#include "app/text/text_target.h"

namespace sayl {

// Why a dictation ended with nothing pasted, as the recording indicator tells the user: what
// happened, or the next step, in a few words that fit the pill.
enum class DictationFailure {
  nothingPasted,  // a failure with no more to say (the recording or transcription failed)
  noModel,
  noSpeech,  // the speech gate heard none
  noWords,   // the gate heard speech, and the model made no words of it
  silentMicrophone,
  noMicrophone,
  noSoundServer,           // nothing answers for the devices, so no microphone can be there either
  microphoneDisconnected,  // mid-recording; what it heard until then is still transcribed
  // Nothing reached the window with the focus; the transcript waits on the clipboard, for the
  // keys that paste there: Ctrl+V, a terminal's Ctrl+Shift+V, (with the transcript in the
  // primary selection too) xterm's Shift+Insert, or, where the window may be a terminal whose
  // keys are unknown, Ctrl+V and a terminal's Ctrl+Shift+V both.
  onClipboard,
  onClipboardForCtrlShiftV,
  onClipboardForShiftInsert,
  onClipboardForCtrlVOrTerminal,
};

// The notice of a transcript left on the clipboard, for the keys that paste in the window with the
// focus.
constexpr DictationFailure onClipboardFor(const TextTarget& target) {
  if (!target.keysKnown) return DictationFailure::onClipboardForCtrlVOrTerminal;
  switch (target.keys) {
    case PasteKeys::controlV:
      return DictationFailure::onClipboard;
    case PasteKeys::controlShiftV:
      return DictationFailure::onClipboardForCtrlShiftV;
    case PasteKeys::shiftInsert:
      return DictationFailure::onClipboardForShiftInsert;
  }
  return DictationFailure::onClipboard;
}

constexpr std::string_view failureText(DictationFailure failure) {
  switch (failure) {
    case DictationFailure::nothingPasted:
      return "Nothing pasted";
    case DictationFailure::noModel:
      return "Choose a model in Settings";
    case DictationFailure::noSpeech:
      return "No speech was heard";
    case DictationFailure::noWords:
      return "No words were recognised";
    case DictationFailure::silentMicrophone:
      return "The microphone is silent";
    case DictationFailure::noMicrophone:
      return "No microphone found";
    case DictationFailure::noSoundServer:
      return "No sound server";
    case DictationFailure::microphoneDisconnected:
      return "Microphone disconnected; recording stopped";
    case DictationFailure::onClipboard:
      return "Copied: press Ctrl+V to paste";
    case DictationFailure::onClipboardForCtrlShiftV:
      return "Copied: press Ctrl+Shift+V to paste";
    case DictationFailure::onClipboardForShiftInsert:
      return "Copied: press Shift+Insert to paste";
    case DictationFailure::onClipboardForCtrlVOrTerminal:
      return "Copied: press Ctrl+V, or Ctrl+Shift+V in a terminal, to paste";
  }
  return {};
}

}  // namespace sayl
