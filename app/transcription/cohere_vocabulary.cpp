#include "app/transcription/cohere_vocabulary.h"

#include <system_error>

#include "engine/models/download_error.h"
#include "platform/files/atomic_file.h"
#include "platform/json/json.h"

namespace sayl {

bool skipsCohereFile(std::string_view path) {
  return path.find(".mlpackage") != std::string_view::npos ||
         path.find("cohere_decoder_cache_external.mlmodelc") != std::string_view::npos;
}

std::string cohereVocabularyURL(std::string_view hubBaseURL) {
  return std::string(hubBaseURL) + std::string(cohereRepoId) + "/resolve/main/" +
         std::string(cohereVocabularyFile);
}

void installCohereVocabulary(const std::filesystem::path& folder, std::string_view hubBaseURL,
                             const std::function<std::string(const std::string& url)>& fetch) {
  const std::filesystem::path target = folder / cohereVocabularyFile;
  std::error_code error;
  if (std::filesystem::exists(target, error)) return;
  const std::string body = fetch(cohereVocabularyURL(hubBaseURL));
  bool isObject = false;
  try {
    isObject = platform::json::JsonDocument::parse(body).root().isObject();
  } catch (const platform::json::JsonError&) {
  }
  if (!isObject) {
    throw corvane::DownloadError::invalidArtifact(std::string(cohereVocabularyFile),
                                                  "the vocabulary is not a JSON object");
  }
  std::filesystem::create_directories(folder);
  platform::files::writeFileAtomically(target, body);
}

}  // namespace sayl
