#include "engine/tts/chatterbox/chatterbox_model_set_loading.h"

#include <exception>

#include <set>

#include "engine/models/download_config.h"
#include "engine/models/hub_file_download.h"
#include "engine/models/hub_request.h"
#include "engine/models/model_cache.h"
#include "engine/models/repo_download.h"
#include "engine/models/retry_policy.h"
#include "engine/tts/frontend/tts_cache_directory.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_model_configuration.h"

namespace corvane {

std::filesystem::path chatterboxDefaultModelsDirectory() {
  const std::filesystem::path models = TtsCacheDirectory::baseDirectory() / "Models";
  std::filesystem::create_directories(models);
  return models;
}

void ensureChatterboxRepository(const ChatterboxModelSetRecipe& recipe,
                                const std::filesystem::path& base,
                                const std::filesystem::path& repoDir,
                                const ProgressHandler& progressHandler) {
  // A model folder an interrupted download left behind exists without being whole: the model
  // layer's completeness rule decides, and the download resumes what is missing.
  std::set<std::string> needed(recipe.modelNames.begin(), recipe.modelNames.end());
  for (std::string_view name : recipe.auxNames) needed.emplace(name);
  if (DownloadUtils::missingOrIncompleteModels(repoDir, needed).empty()) {
    recipe.logger.info(recipe.foundLine + repoDir.string());
    return;
  }
  recipe.logger.info(recipe.downloadingLine);
  DownloadUtils::downloadRepo(recipe.repo, base, recipe.variant, {}, DownloadConfig{},
                              progressHandler);
  fetchChatterboxAuxFiles(recipe, repoDir);
}

void fetchChatterboxAuxFiles(const ChatterboxModelSetRecipe& recipe,
                             const std::filesystem::path& repoDir) {
  for (std::string_view name : recipe.auxNames) {
    DownloadUtils::HubFile file;
    file.source.repoId = repoId(recipe.repo);
    file.path = std::string(name);
    file.destination = repoDir / name;
    recipe.logger.debug(
        "Fetching " + recipe.fetchLabel + " " + std::string(name) + " from " +
        file.source.endpoint.fileURL(file.source.repoId, file.source.revision, file.path));
    DownloadUtils::ensureHubFile(file);
  }
}

std::shared_ptr<platform::ml::MLModel> loadChatterboxModel(const std::filesystem::path& folder) {
  platform::ml::MLModelConfiguration configuration;
  configuration.computeUnits = platform::ml::MLComputeUnits::cpuAndGPU;
  return platform::ml::MLModel::load(folder, configuration);
}

void loadChatterboxAuxWithRepair(const ChatterboxModelSetRecipe& recipe,
                                 const std::filesystem::path& repoDir,
                                 const std::function<void()>& load) {
  try {
    load();
    return;
  } catch (const std::exception& error) {
    if (DownloadUtils::offlineMode()) {
      recipe.logger.warning(
          std::string("Offline mode: aux assets failed to load and re-fetch blocked. ") +
          error.what());
      throw;
    }
    if (RetryPolicy::isCancellation(std::current_exception())) throw;
    recipe.logger.warning(std::string("Aux assets failed to load (") + error.what() +
                          "); re-fetching");
  }
  for (std::string_view name : recipe.auxNames) {
    std::error_code ignored;
    std::filesystem::remove_all(repoDir / name, ignored);
  }
  fetchChatterboxAuxFiles(recipe, repoDir);
  load();
}

}  // namespace corvane
