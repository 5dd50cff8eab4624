#include "app/transcription/cohere_vocabulary.h"

#include "engine/models/download_config.h"
#include "engine/models/hub_file_download.h"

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
                             const corvane::TransferContext& context) {
  corvane::DownloadUtils::HubFile vocabulary;
  vocabulary.source.endpoint = corvane::HubEndpoint::at(std::string(hubBaseURL));
  // The app names the hub itself: the engine's repository map does not apply.
  vocabulary.source.endpoint.mapsRepoIds = false;
  vocabulary.source.repoId = std::string(cohereRepoId);
  vocabulary.path = std::string(cohereVocabularyFile);
  vocabulary.destination = folder / cohereVocabularyFile;
  vocabulary.check = corvane::DownloadUtils::requireJsonObject;
  corvane::DownloadUtils::ensureHubFile(vocabulary, corvane::DownloadConfig::defaultConfig(),
                                        context);
}

}  // namespace sayl
