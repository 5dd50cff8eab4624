#include "engine/models/model_load_flow.h"

#include <algorithm>
#include <chrono>

#include "engine/foundation/ml_model_configuration_utils.h"
#include "engine/foundation/system_info.h"
#include "engine/models/download_error.h"
#include "engine/models/hf_tree_lister.h"
#include "engine/models/hub_log.h"
#include "engine/models/hub_request.h"
#include "engine/models/model_cache.h"
#include "engine/models/model_names.h"
#include "engine/models/model_registry.h"
#include "engine/models/repo_download.h"
#include "platform/text/number_text.h"

namespace corvane::DownloadUtils {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> subPathOf(Repo repo) {
  const auto path = subPath(repo);
  return path ? std::optional<std::string>(*path) : std::nullopt;
}

}  // namespace

std::string renderNameList(const std::vector<std::string>& names) {
  std::string text = "[";
  for (std::size_t index = 0; index < names.size(); ++index) {
    if (index > 0) text += ", ";
    text += "\"" + names[index] + "\"";
  }
  return text + "]";
}

LoadedModels loadModelsAttempt(Repo repo, const std::vector<std::string>& modelNames,
                               const fs::path& directory, platform::ml::MLComputeUnits computeUnits,
                               const std::optional<std::string>& variant,
                               const DownloadConfig& config, const ProgressHandler& progressHandler,
                               const TransferContext& context) {
  SystemInfoReporter::shared().logOnce(logger());
  fs::create_directories(directory);
  const std::string folder(folderName(repo));
  const fs::path modelFolder = directory / folder;
  const std::set<std::string> requiredNames = ModelNames::requiredModelNames(repo, variant);
  std::set<std::string> extraNames;
  for (const auto& name : modelNames) {
    if (!requiredNames.contains(name)) extraNames.insert(name);
  }
  std::set<std::string> checkNames = requiredNames;
  checkNames.insert(modelNames.begin(), modelNames.end());

  const std::vector<std::string> missing =
      revisionMarkerMatches(modelFolder, selectedRevision(repo))
          ? missingModels(modelFolder, checkNames)
          : std::vector<std::string>(checkNames.begin(), checkNames.end());
  if (!missing.empty() && offlineMode()) {
    logger().error("Offline mode: required models missing at " + modelFolder.string() + ": " +
                   renderNameList(missing));
    throw DownloadError::modelMissing(folder, missing);
  }
  if (missing.empty()) {
    logger().info("Found " + folder + " locally, no download needed");
    if (progressHandler) progressHandler({0.5, DownloadPhase::downloading(0, 0)});
  } else {
    logger().info("Models not found in cache at " + modelFolder.string());
    downloadRepo(repo, directory, variant, extraNames, config, progressHandler, std::nullopt,
                 context);
  }

  const platform::ml::MLModelConfiguration configuration =
      MLModelConfigurationUtils::defaultConfiguration(computeUnits);
  LoadedModels models;
  const double count = static_cast<double>(modelNames.size());
  for (std::size_t index = 0; index < modelNames.size(); ++index) {
    const std::string& name = modelNames[index];
    const fs::path url = modelFolder / name;
    validateCompiledModel(url, name);
    if (progressHandler) {
      progressHandler(
          {0.5 + 0.5 * static_cast<double>(index) / count, DownloadPhase::compiling(name)});
    }
    const auto started = std::chrono::steady_clock::now();
    models[name] = platform::ml::MLModel::load(url, configuration);
    const std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::now() - started;
    logger().info("Compiled model " + name + " in " +
                  platform::text::fixedPointText(elapsed.count(), 2) +
                  " ms :: " + SystemInfo::hostEnvironmentSummary());
  }
  if (progressHandler) progressHandler({1.0, DownloadPhase::compiling("")});
  return models;
}

std::vector<std::string> requiredRepositoryPaths(Repo repo, const std::set<std::string>& names) {
  const auto sub = subPathOf(repo);
  std::vector<std::string> paths;
  for (const auto& name : names) paths.push_back(sub ? *sub + "/" + name : name);
  return paths;
}

std::string selectedRevision(Repo repo) {
  return ModelRegistry::resolveRevision(repoId(repo), defaultRevision(repo));
}

std::vector<RemoteFile> listRequiredFiles(Repo repo, const std::set<std::string>& requiredNames,
                                          std::stop_token stop) {
  const std::vector<std::string> requiredPaths = requiredRepositoryPaths(repo, requiredNames);
  return HFTreeLister::listFiles(
      repoId(repo), selectedRevision(repo), subPathOf(repo).value_or(""),
      [&](const std::string& path, bool isDirectory) {
        return matchesRequiredPaths(path, isDirectory, requiredPaths);
      },
      sharedSession(),
      HFTreeLister::ListingOptions{HubEndpoint::registry(), {}, TransferContext{std::move(stop)}});
}

void diagnoseLoadFailure(Repo repo, const fs::path& directory,
                         const std::set<std::string>& requiredNames, std::stop_token stop) {
  if (offlineMode()) return;
  const std::string folder(folderName(repo));
  const auto sub = subPathOf(repo);
  std::vector<RemoteFile> files;
  try {
    files = listRequiredFiles(repo, requiredNames, std::move(stop));
  } catch (...) {
    logger().warning("Load-failure size diagnosis unavailable: " +
                     localizedDescription(std::current_exception()));
    return;
  }
  const std::vector<std::string> undersized = undersizedFiles(files, directory / folder, sub);
  if (!undersized.empty()) {
    std::string joined;
    for (const auto& entry : undersized) joined += (joined.empty() ? "" : ", ") + entry;
    logger().error("Load still failing and " + std::to_string(undersized.size()) + " " + folder +
                   " file(s) are smaller than their published HuggingFace size \u2014 the cache "
                   "is truncated; clear it (ModelHub.clearCache) and re-download: " +
                   joined);
  } else {
    logger().error("Load still failing but all " + std::to_string(files.size()) + " required " +
                   folder +
                   " files match their published HuggingFace sizes \u2014 the download is intact "
                   "and re-downloading cannot fix this. The model likely cannot run on this "
                   "hardware/OS (see issue #828); try a different precision or variant.");
  }
}

std::vector<std::string> undersizedFiles(const std::vector<RemoteFile>& files,
                                         const fs::path& folder,
                                         const std::optional<std::string>& subPath) {
  std::vector<std::string> entries;
  for (const RemoteFile& file : files) {
    if (file.size <= 0) continue;
    const std::string relative = relativePath(file.path, subPath);
    std::int64_t localSize = 0;
    try {
      const auto attributes = existingAttributes(folder / relative);
      if (attributes && attributes->size) localSize = *attributes->size;
    } catch (const std::exception&) {
      // Unreadable attributes count as an empty file.
    }
    if (localSize < file.size) {
      entries.push_back(relative + " (" + std::to_string(localSize) + "/" +
                        std::to_string(file.size) + " bytes)");
    }
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

bool matchesRequiredPaths(const std::string& path, bool isDirectory,
                          const std::vector<std::string>& requiredPaths) {
  return std::any_of(requiredPaths.begin(), requiredPaths.end(), [&](const std::string& required) {
    return path == required || path.starts_with(required + "/") ||
           (isDirectory && required.starts_with(path + "/"));
  });
}

}  // namespace corvane::DownloadUtils
