#include "whisper/shell/tokenizer_loading.h"

#include <exception>
#include <string_view>

#include "platform/files/path_exists.h"
#include "platform/text/bpe_tokenizer.h"
#include "platform/text/tokenizer_config.h"
#include "whisper/core/hub_api.h"
#include "whisper/core/logging.h"
#include "whisper/decoding/whisper_tokenizer_wrapper.h"

namespace larkspur {

namespace fs = std::filesystem;
using ferrowind::Logging;

namespace {

constexpr const char* tokenizerFileName = "tokenizer.json";

// The tokenizer of a local folder, or none (logged) when anything about it cannot be used.
std::shared_ptr<const platform::text::Tokenizer> localTokenizer(const fs::path& folder) {
  try {
    const auto config = platform::text::readTokenizerConfig(folder.string());
    if (!config) {
      Logging::debug("Tokenizer configuration not found in local config");
      return nullptr;
    }
    return platform::text::BpeTokenizer::fromFolder(folder.string());
  } catch (const std::exception& error) {
    Logging::debug("Error loading local tokenizer:", error.what());
    return nullptr;
  }
}

}  // namespace

std::string tokenizerRepositoryName(ModelVariant variant) {
  return "openai/whisper-" + std::string(description(variant));
}

ModelVariant variantForModelShape(std::int64_t vocabularySize, std::int64_t embeddingWidth) {
  std::optional<std::int64_t> index;
  if (embeddingWidth >= 384 && (embeddingWidth - 384) % 128 == 0) {
    index = (embeddingWidth - 384) / 128;
  }
  switch (vocabularySize) {
    case 51864:
      switch (index.value_or(-1)) {
        case 0:
          return ModelVariant::tinyEn;
        case 3:
          return ModelVariant::smallEn;
        case 5:
          return ModelVariant::mediumEn;
        default:
          return ModelVariant::baseEn;
      }
    case 51865:
      switch (index.value_or(-1)) {
        case 0:
          return ModelVariant::tiny;
        case 3:
          return ModelVariant::small;
        case 5:
          return ModelVariant::medium;
        case 7:
          return ModelVariant::largev2;
        default:
          return ModelVariant::base;
      }
    case 51866:
      return ModelVariant::largev3;
    default:
      Logging::error("Unrecognized vocabulary size: " + std::to_string(vocabularySize) +
                     ", defaulting to base variant");
      return ModelVariant::base;
  }
}

std::shared_ptr<const WhisperTokenizer> loadTokenizer(
    ModelVariant variant, const std::optional<fs::path>& tokenizerFolder,
    const std::vector<fs::path>& additionalSearchPaths, bool useBackgroundSession,
    std::stop_token stop) {
  const std::string repoId = tokenizerRepositoryName(variant);
  const ferrowind::HubApi hub(ferrowind::HubApiConfig{
      .downloadBase = tokenizerFolder, .useBackgroundSession = useBackgroundSession});
  const fs::path repoFolder = hub.localRepoLocation(repoId);

  std::vector<fs::path> candidates{repoFolder};
  if (tokenizerFolder) candidates.push_back(*tokenizerFolder);
  candidates.insert(candidates.end(), additionalSearchPaths.begin(), additionalSearchPaths.end());
  std::optional<fs::path> found;
  for (const fs::path& candidate : candidates) {
    const fs::path file = candidate / tokenizerFileName;
    const bool exists = platform::files::pathExists(file);
    Logging::debug("Checking for local tokenizer at " + file.string() + " - " +
                   (exists ? "found" : "not found"));
    if (exists) {
      Logging::debug("Found local tokenizer at " + candidate.string());
      found = candidate;
      break;
    }
  }
  if (!found) Logging::debug("No tokenizer found in any local search paths");

  if (found) {
    if (auto tokenizer = localTokenizer(*found)) {
      Logging::debug("Loading tokenizer from " + found->string());
      return std::make_shared<WhisperTokenizerWrapper>(std::move(tokenizer), *found);
    }
  }

  Logging::debug("Downloading tokenizer from Hub at " + repoFolder.string());
  const fs::path downloaded =
      hub.snapshot(repoId, "main", {tokenizerFileName, "tokenizer_config.json"}, nullptr, stop);
  std::shared_ptr<const platform::text::Tokenizer> tokenizer =
      platform::text::BpeTokenizer::fromFolder(downloaded.string());
  return std::make_shared<WhisperTokenizerWrapper>(std::move(tokenizer), downloaded);
}

}  // namespace larkspur
