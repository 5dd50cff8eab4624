#pragma once

#include "app/transcription/engines/speech_engines.h"

namespace sayl {

// The speech engines this build ships: Parakeet TDT through the speech engine's recognizer when
// it is built in; every other engine refuses with SpeechEngineUnavailableError when used.
SpeechEngines productionSpeechEngines();

}  // namespace sayl
