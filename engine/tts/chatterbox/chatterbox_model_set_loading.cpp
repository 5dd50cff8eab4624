#include "engine/tts/chatterbox/chatterbox_model_set_loading.h"

#include <exception>

#include "engine/models/asset_downloader.h"
#include "engine/models/download_config.h"
#include "engine/models/hub_request.h"
#include "engine/models/model_registry.h"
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
  bool present = true;
  for (const std::string& name : recipe.modelNames)
    present = present && std::filesystem::exists(repoDir / name);
  for (std::string_view name : recipe.auxNames)
    present = present && std::filesystem::exists(repoDir / name);
  if (present) {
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
    const std::filesystem::path destination = repoDir / name;
    if (std::filesystem::exists(destination)) continue;
    std::filesystem::create_directories(destination.parent_path());
    const std::string url = ModelRegistry::resolveFileURL(repoId(recipe.repo), name, "main");
    recipe.logger.debug("Fetching " + recipe.fetchLabel + " " + std::string(name) + " from " + url);
    AssetDownloader::Descriptor descriptor{
        recipe.fetchLabel + " " + std::string(name), url, destination, true,
        AssetDownloader::TransferMode::data(AssetDownloader::writeDataAtomically)};
    AssetDownloader::download(descriptor, DownloadUtils::sharedSession(), recipe.logger);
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
