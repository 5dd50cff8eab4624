#pragma once

#include <filesystem>
#include <string>

#include "engine/tts/pockettts/pocket_tts_voice_data.h"

namespace corvane::PocketTtsConstantsLoader {

// A built-in voice: "constants_bin/<name>.safetensors" of the language folder, holding each
// layer's attention cache and offset. The name keeps only letters, numbers and "_", so it never
// leaves the folder. Throws LoadError, PocketTTSError(processingFailed) for offsets that no file
// can hold, or the file system's error for a file that cannot be read.
PocketTtsVoiceData loadVoice(const std::string& name, const std::filesystem::path& languageFolder);

// The same checks over a voice file's bytes, without logging: what a download is held to before
// it is stored. `displayName` begins the messages.
PocketTtsVoiceData parseVoice(const std::string& bytes, const std::string& displayName);

// The letters, numbers (in the Unicode sense) and "_" of a voice name, in order: what names
// its file.
std::string sanitizedVoiceName(const std::string& name);

}  // namespace corvane::PocketTtsConstantsLoader
