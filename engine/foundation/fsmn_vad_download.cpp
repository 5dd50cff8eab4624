#include <system_error>

#include "engine/foundation/app_logger.h"
#include "engine/foundation/fsmn_vad_manager.h"
#include "engine/foundation/fsmn_vad_models.h"
#include "engine/models/download_config.h"
#include "engine/models/repo.h"
#include "engine/models/repo_download.h"

namespace corvane {

std::filesystem::path FsmnVadModels::download(bool forceRedownload,
                                              const ProgressHandler& progressHandler) {
  const std::filesystem::path directory = defaultModelsDirectory();
  const std::filesystem::path folder = directory / corvane::folderName(Repo::fsmnVad);
  if (forceRedownload) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  } else if (modelsExist(folder)) {
    fsmnVadLogger().info("FSMN-VAD models already present at: " + folder.string());
    return folder;
  }
  fsmnVadLogger().info("Downloading FSMN-VAD models from HuggingFace...");
  DownloadUtils::downloadRepo(Repo::fsmnVad, directory, std::nullopt, {},
                              DownloadConfig::defaultConfig(), progressHandler);
  return folder;
}

FsmnVadModels FsmnVadModels::downloadAndLoad(const ProgressHandler& progressHandler) {
  return load(download(false, progressHandler));
}

std::unique_ptr<FsmnVadManager> FsmnVadManager::load(const ProgressHandler& progressHandler) {
  return std::make_unique<FsmnVadManager>(FsmnVadModels::downloadAndLoad(progressHandler));
}

}  // namespace corvane
