#pragma once

#include <filesystem>

#include "app/transcription/engines/speech_engines.h"

namespace sayl {

// The speech engines this build ships, each port over its engine: Parakeet TDT, Cohere
// Transcribe, the streaming Parakeet Unified and Nemotron (English and multilingual) recognizers,
// their model sets in `corvaneModelsDirectory` (the folder the model manager downloads into), and
// Whisper through its own engine.
SpeechEngines productionSpeechEngines(const std::filesystem::path& corvaneModelsDirectory);

}  // namespace sayl
