#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "engine/models/stream_download.h"

namespace sayl {

inline constexpr std::string_view cohereRepoId = "CorvaneLabs/cohere-transcribe-03-2026-coreml";
inline constexpr std::string_view cohereVocabularyLabel = "Cohere vocab.json";
inline constexpr std::string_view cohereVocabularyFile = "vocab.json";
// The public hub, with the trailing "/" the vocabulary address is built on.
inline constexpr std::string_view publicHubBaseURL = "https://huggingface.co/";

// The filter of the Cohere sub-folder download: true skips the file. Source packages and the
// first-generation decoder bundle are never fetched.
bool skipsCohereFile(std::string_view path);

// The address of the vocabulary at the repository root, always from revision "main".
std::string cohereVocabularyURL(std::string_view hubBaseURL);

// Fetches the vocabulary from the hub at `hubBaseURL` into `folder` through the engine's
// downloader (listed, resumable, bounded, watched, digest-checked), unless a usable one is
// already there. It must be a JSON object before it is kept: an error page, a cut or
// corrupted body is never kept, and such a copy found in the folder is fetched again. A stop
// request ends the transfer at once. Throws the downloader's errors, DownloadError
// invalidArtifact for a body that is no JSON object.
void installCohereVocabulary(const std::filesystem::path& folder, std::string_view hubBaseURL,
                             const corvane::TransferContext& context = {});

}  // namespace sayl
