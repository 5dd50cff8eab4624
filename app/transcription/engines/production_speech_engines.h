#pragma once

#include <filesystem>

#include "app/transcription/engines/speech_engines.h"

namespace sayl {

// The speech engines this build ships: Parakeet TDT through the speech engine's recognizer, its
// model sets in `corvaneModelsDirectory` (the folder the model manager downloads into), and Cohere
// Transcribe through the engine's pipeline; every other engine refuses with
// SpeechEngineUnavailableError when used.
SpeechEngines productionSpeechEngines(const std::filesystem::path& corvaneModelsDirectory);

}  // namespace sayl
