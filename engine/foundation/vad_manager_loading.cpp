#include <chrono>
#include <vector>

#include "engine/foundation/ml_model_configuration_utils.h"
#include "engine/foundation/vad_error.h"
#include "engine/foundation/vad_manager.h"
#include "engine/models/download_config.h"
#include "engine/models/model_load_fallback.h"
#include "engine/models/model_names.h"
#include "engine/models/repo.h"
#include "platform/text/number_text.h"

namespace corvane {

std::unique_ptr<VadManager> VadManager::load(VadConfig config,
                                             const ProgressHandler& progressHandler) {
  return loadFrom(config, MLModelConfigurationUtils::applicationSupportFolder() / "Corvane",
                  progressHandler);
}

std::unique_ptr<VadManager> VadManager::load(VadConfig config,
                                             const std::filesystem::path& modelDirectory,
                                             const ProgressHandler& progressHandler) {
  return loadFrom(config, modelDirectory, progressHandler);
}

std::unique_ptr<VadManager> VadManager::loadFrom(VadConfig config,
                                                 const std::filesystem::path& baseDirectory,
                                                 const ProgressHandler& progressHandler) {
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<VadManager> manager(new VadManager(config));
  const ModelNames::NameSet required = ModelNames::requiredModelNames(Repo::vad, std::nullopt);
  const std::vector<std::string> names(required.begin(), required.end());
  DownloadUtils::LoadedModels models =
      DownloadUtils::loadModels(Repo::vad, names, baseDirectory / "Models", config.computeUnits,
                                std::nullopt, DownloadConfig::defaultConfig(), progressHandler);
  const auto found = models.find(std::string(modelFileName));
  if (found == models.end() || !found->second) {
    manager->logger_.error("Failed to load VAD model from downloaded models");
    throw VadError::modelLoadingFailed();
  }
  manager->vadModel_ = found->second;
  manager->logger_.info("VAD model loaded successfully");
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  manager->logger_.info("VAD system initialized in " +
                        platform::text::fixedPointText(elapsed.count(), 2) + "s");
  return manager;
}

}  // namespace corvane
