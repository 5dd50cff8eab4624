#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/models/download_progress.h"
#include "engine/tts/supertonic3/supertonic3_voice_style.h"

namespace corvane::Supertonic3ResourceDownloader {

// "Models" in the synthesis cache folder, created when missing.
std::filesystem::path defaultModelsDirectory();

// The Supertonic-3 folder below `directory` (or the default models folder) once every file of
// the variant's asset set is there and complete; fetches the set from the hub otherwise.
// Throws Supertonic3Error downloadFailed; a cancellation passes through unchanged.
std::filesystem::path ensureAssets(const std::optional<std::filesystem::path>& directory,
                                   const std::optional<std::string>& variant,
                                   const ProgressHandler& progressHandler = {});

// The style file of one preset voice, fetched alone when missing.
std::filesystem::path ensureVoice(Supertonic3Voice voice,
                                  const std::optional<std::filesystem::path>& directory,
                                  const ProgressHandler& progressHandler = {});

Supertonic3VoiceStyle loadVoiceStyle(Supertonic3Voice voice,
                                     const std::optional<std::filesystem::path>& directory,
                                     const ProgressHandler& progressHandler = {});

}  // namespace corvane::Supertonic3ResourceDownloader
