#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

#include "engine/models/download_progress.h"
#include "engine/models/model_names.h"
#include "engine/tts/pockettts/pocket_tts_options.h"
#include "engine/tts/pockettts/pocket_tts_voice_data.h"

namespace corvane {
class AppLogger;
}

// Puts PocketTTS language packs, Mimi encoders, voices and the files added to the packs after
// their release into the synthesis cache, fetching what is missing from the PocketTTS hub
// repository. Holds no state: every operation looks at the disk.
namespace corvane::PocketTtsResourceDownloader {

const AppLogger& logger();

// `directory` (else the synthesis cache) + "Models" + "pocket-tts".
std::filesystem::path repositoryFolder(const std::optional<std::filesystem::path>& directory);
// The repository folder + "v2.1/" + the language's folder name.
std::filesystem::path languageFolder(PocketTtsLanguage language,
                                     const std::optional<std::filesystem::path>& directory);

// The language folder once the entries of the precision and placement are complete: a compiled
// model left incomplete by an interrupted download is fetched again (resumed). On a cache hit,
// the files added to the packs later are fetched when missing. Throws the download's errors,
// and PocketTTSError modelNotFound for an aneState pack whose hub folder lacks the stateful
// model.
std::filesystem::path ensureModels(PocketTtsLanguage language,
                                   const std::optional<std::filesystem::path>& directory,
                                   PocketTtsPrecision precision, PocketTtsModelPlacement placement,
                                   const ProgressHandler& progressHandler = {},
                                   std::stop_token stop = {});

// True for the repository paths a pack download leaves out: macOS litter, the sample clip,
// model packages, compiled models the placement does not need, and "constants" folders.
bool shouldSkipRemotePath(const std::string& path, const ModelNames::NameSet& requiredModels);

// The shared Mimi encoder at the repository root, fetched when missing or incomplete. Throws
// the download's errors, or PocketTTSError downloadFailed when it is still missing after it.
std::filesystem::path ensureMimiEncoder(const std::optional<std::filesystem::path>& directory,
                                        std::stop_token stop = {});
// The pack's own Mimi encoder, or nothing (after a warning) when it cannot be had. Throws only
// a cancellation.
std::optional<std::filesystem::path> ensurePackMimiEncoder(
    PocketTtsLanguage language, const std::optional<std::filesystem::path>& directory,
    std::stop_token stop = {});

// The built-in voice `name` of the pack in `languageRoot`, fetched into its "constants_bin"
// when missing; a body that is no readable voice is refused before anything is written. Throws
// PocketTTSError processingFailed for a name without letters, numbers or "_", the fetch's
// errors, and the voice loader's.
PocketTtsVoiceData ensureVoice(const std::string& name, PocketTtsLanguage language,
                               const std::filesystem::path& languageRoot,
                               std::stop_token stop = {});

}  // namespace corvane::PocketTtsResourceDownloader
