#include "engine/models/model_load_fallback.h"

#include <exception>

#include "engine/foundation/system_info.h"
#include "engine/models/download_error.h"
#include "engine/models/hub_log.h"
#include "engine/models/hub_request.h"
#include "engine/models/model_cache.h"
#include "engine/models/model_names.h"
#include "engine/models/model_registry.h"
#include "engine/models/repo_download.h"
#include "engine/models/retry_policy.h"
#include "platform/net/net_error.h"

namespace corvane::DownloadUtils {
namespace {

namespace fs = std::filesystem;

// Errors of the hub or of the request itself: deleting the cache and asking again gets the same
// answer (a 4xx, a missing file, a refused URL).
bool isBeyondTheCache(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const DownloadError&) {
    return true;
  } catch (const ModelRegistry::Error&) {
    return true;
  } catch (const platform::net::NetError&) {
    return true;
  } catch (const ModelCacheError& cacheError) {
    return cacheError.kind() == ModelCacheErrorKind::blockedByForeignFile ||
           cacheError.kind() == ModelCacheErrorKind::outsideModelsFolder;
  } catch (...) {
    return false;
  }
}

enum class CacheVerdict { damaged, intact, unknown };

// Compares the local copies of the required files with the hub's listing (size, and digest
// where the listing gives one). Only a listed file that differs makes the cache damaged.
CacheVerdict verifyCache(Repo repo, const fs::path& directory,
                         const std::set<std::string>& requiredNames, std::stop_token stop) {
  const auto sub = subPath(repo);
  const std::optional<std::string> subPath = sub ? std::optional<std::string>(*sub) : std::nullopt;
  std::vector<RemoteFile> files;
  try {
    files = listRequiredFiles(repo, requiredNames, std::move(stop));
  } catch (...) {
    logger().warning("Cannot check the model cache against HuggingFace: " +
                     localizedDescription(std::current_exception()));
    return CacheVerdict::unknown;
  }
  if (files.empty()) return CacheVerdict::unknown;
  const fs::path folder = directory / folderName(repo);
  for (const RemoteFile& file : files) {
    const fs::path local = folder / relativePath(file.path, subPath);
    try {
      const auto attributes = existingAttributes(local);
      if (!attributes || !attributes->size) return CacheVerdict::damaged;
      if (file.size >= 0 && *attributes->size != file.size) return CacheVerdict::damaged;
      if (file.contentID && !localFileMatches(file.size, file.contentID, local)) {
        return CacheVerdict::damaged;
      }
    } catch (const std::exception&) {
      return CacheVerdict::damaged;
    }
  }
  return CacheVerdict::intact;
}

// The first three cases of the fallback, and the cases where a fresh download cannot help.
// Returns when the folder should be deleted and the load tried once more; otherwise rethrows.
void decideAfterFirstFailure(Repo repo, const fs::path& directory,
                             const std::set<std::string>& requiredNames,
                             const std::exception_ptr& error, std::stop_token stop) {
  const std::string description = localizedDescription(error);
  if (offlineMode()) {
    logger().warning("Offline mode: load failed and re-download blocked. " + description);
    std::rethrow_exception(error);
  }
  if (RetryPolicy::isCancellation(error)) {
    logger().info("Load cancelled; preserving model cache. " + description);
    std::rethrow_exception(error);
  }
  if (RetryPolicy::isRetryable(error)) {
    logger().warning(
        "Load failed with transient network error; preserving model cache for "
        "resume. " +
        description);
    std::rethrow_exception(error);
  }
  if (isBeyondTheCache(error)) {
    logger().warning(
        "Load failed with an error a fresh download cannot fix; preserving model "
        "cache. " +
        description);
    std::rethrow_exception(error);
  }
  switch (verifyCache(repo, directory, requiredNames, stop)) {
    case CacheVerdict::damaged:
      return;
    case CacheVerdict::intact:
      logger().error("Load failed but the " + std::string(folderName(repo)) +
                     " files match their published HuggingFace sizes and digests \u2014 "
                     "re-downloading cannot fix this; preserving model cache. " +
                     description);
      std::rethrow_exception(error);
    case CacheVerdict::unknown:
      logger().warning(
          "Load failed and the model cache could not be checked; preserving "
          "model cache. " +
          description);
      std::rethrow_exception(error);
  }
}

// Runs `attempt`, and on a failure the fallback: at most one deletion and one more attempt,
// after `reprepare` (whose own failure ends the call undiagnosed).
void runWithFallback(Repo repo, const fs::path& directory,
                     const std::set<std::string>& checkedNames,
                     const std::function<void()>& attempt, const std::function<void()>& reprepare,
                     std::stop_token stop) {
  try {
    attempt();
    return;
  } catch (...) {
    const std::exception_ptr first = std::current_exception();
    decideAfterFirstFailure(repo, directory, checkedNames, first, stop);
    logger().warning("First load failed: " + localizedDescription(first));
  }
  logger().info("Deleting cache and re-downloading\u2026");
  deleteCorruptedCache(directory / folderName(repo), directory);
  if (reprepare) reprepare();
  try {
    attempt();
  } catch (...) {
    const std::exception_ptr second = std::current_exception();
    if (!RetryPolicy::isCancellation(second)) {
      diagnoseLoadFailure(repo, directory, checkedNames, stop);
    }
    std::rethrow_exception(second);
  }
}

void prepare(Repo repo, const fs::path& directory, const std::set<std::string>& requiredNames,
             const std::optional<std::string>& variant, const DownloadConfig& config,
             const ProgressHandler& progressHandler, const TransferContext& context) {
  const std::string folder(folderName(repo));
  const fs::path modelFolder = directory / folder;
  const std::vector<std::string> missing =
      revisionMarkerMatches(modelFolder, selectedRevision(repo))
          ? missingOrIncompleteModels(modelFolder, requiredNames)
          : std::vector<std::string>(requiredNames.begin(), requiredNames.end());
  if (missing.empty()) {
    logger().info("Found " + folder + " locally, no download needed");
    return;
  }
  if (offlineMode()) {
    logger().error("Offline mode: required models missing or incomplete at " +
                   modelFolder.string() + ": " + renderNameList(missing));
    throw DownloadError::modelMissing(folder, missing);
  }
  logger().info("Models missing or incomplete in cache at " + modelFolder.string() + ": " +
                renderNameList(missing));
  const std::set<std::string> ownNames = ModelNames::requiredModelNames(repo, variant);
  std::set<std::string> extraNames;
  for (const auto& name : requiredNames) {
    if (!ownNames.contains(name)) extraNames.insert(name);
  }
  downloadRepo(repo, directory, variant, extraNames, config, progressHandler, std::nullopt,
               context);
}

}  // namespace

void detail::prepareAndLoad(Repo repo, const fs::path& directory,
                            const std::set<std::string>& requiredNames,
                            const std::optional<std::string>& variant, const DownloadConfig& config,
                            const ProgressHandler& progressHandler,
                            const std::function<void()>& load, const TransferContext& context) {
  SystemInfoReporter::shared().logOnce(logger());
  prepare(repo, directory, requiredNames, variant, config, progressHandler, context);
  // Only the load step's failures reach the fallback; a failed preparation ends the call.
  runWithFallback(
      repo, directory, requiredNames, load,
      [&] { prepare(repo, directory, requiredNames, variant, config, progressHandler, context); },
      context.stop);
}

LoadedModels loadModels(Repo repo, const std::vector<std::string>& modelNames,
                        const fs::path& directory, platform::ml::MLComputeUnits computeUnits,
                        const std::optional<std::string>& variant, const DownloadConfig& config,
                        const ProgressHandler& progressHandler, const TransferContext& context) {
  SystemInfoReporter::shared().logOnce(logger());
  std::set<std::string> checkedNames = ModelNames::requiredModelNames(repo, variant);
  checkedNames.insert(modelNames.begin(), modelNames.end());
  LoadedModels models;
  runWithFallback(
      repo, directory, checkedNames,
      [&] {
        models = loadModelsAttempt(repo, modelNames, directory, computeUnits, variant, config,
                                   progressHandler, context);
      },
      {}, context.stop);
  return models;
}

}  // namespace corvane::DownloadUtils
