#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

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

// Fetches the vocabulary into `folder` unless one is already there. The body must be a JSON
// object before it is written (atomically): an error page the hub answered with is never kept.
// Throws the fetch's error, or DownloadError invalidArtifact for a body that is not one.
void installCohereVocabulary(const std::filesystem::path& folder, std::string_view hubBaseURL,
                             const std::function<std::string(const std::string& url)>& fetch);

}  // namespace sayl
