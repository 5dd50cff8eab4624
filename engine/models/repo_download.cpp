#include "engine/models/repo_download.h"

#include <algorithm>
#include <fstream>

#include "engine/models/download_error.h"
#include "engine/models/download_paths.h"
#include "engine/models/file_set_download.h"
#include "engine/models/hf_tree_lister.h"
#include "engine/models/hub_log.h"
#include "engine/models/hub_request.h"
#include "engine/models/listed_file_fetch.h"
#include "engine/models/model_cache.h"
#include "engine/models/model_names.h"
#include "engine/models/model_registry.h"

namespace corvane::DownloadUtils {
namespace {

namespace fs = std::filesystem;

bool isModelPath(std::string_view path) {
  return path.ends_with(".mlmodelc") || path.ends_with(".mlpackage") ||
         path.find(".mlmodelc/") != std::string_view::npos ||
         path.find(".mlpackage/") != std::string_view::npos;
}

bool onTheWay(const std::string& path, const std::vector<std::string>& prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& prefix) {
    return path.starts_with(prefix) || prefix.starts_with(path + "/");
  });
}

std::vector<RemoteFile> appendNewPaths(std::vector<RemoteFile> into,
                                       const std::vector<RemoteFile>& from) {
  std::set<std::string> paths;
  for (const auto& file : into) paths.insert(file.path);
  for (const auto& file : from) {
    if (paths.insert(file.path).second) into.push_back(file);
  }
  return into;
}

}  // namespace

bool matchesRequiredFiles(const std::string& path, bool isDirectory,
                          const std::optional<std::string>& subPath,
                          const std::vector<std::string>& prefixes) {
  if (isDirectory) {
    if (!subPath) return prefixes.empty() || onTheWay(path, prefixes);
    if (isModelPath(path) && !prefixes.empty()) {
      return std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& prefix) {
        return (path + "/").starts_with(prefix) || prefix.starts_with(path + "/");
      });
    }
    if (path == *subPath || path.starts_with(*subPath + "/")) return true;
    return !prefixes.empty() && onTheWay(path, prefixes);
  }
  if (!subPath) {
    if (prefixes.empty()) return true;
    for (const auto& prefix : prefixes) {
      if (path.starts_with(prefix) || path + "/" == prefix) return true;
    }
    return path.ends_with(".json") || path.ends_with(".txt");
  }
  if (!path.starts_with(*subPath + "/")) return false;
  if (prefixes.empty()) return true;
  for (const auto& prefix : prefixes) {
    if (path.starts_with(prefix)) return true;
  }
  if (isModelPath(path)) return false;
  return path.ends_with(".json") || path.ends_with(".model") || path.ends_with(".bin");
}

std::set<std::string> missingPlainFiles(const std::set<std::string>& requiredNames,
                                        const std::set<std::string>& listedRelativePaths) {
  std::set<std::string> missing;
  for (const auto& name : requiredNames) {
    if (name.ends_with(".mlmodelc") || name.ends_with(".mlpackage")) continue;
    if (!listedRelativePaths.contains(name)) missing.insert(name);
  }
  return missing;
}

void downloadRepo(
    Repo repo, const fs::path& directory, const std::optional<std::string>& variant,
    const std::set<std::string>& extraNames, const DownloadConfig& config,
    const ProgressHandler& progressHandler,
    const std::optional<platform::net::HttpSessionConfiguration>& sessionConfiguration,
    const TransferContext& context) {
  const std::string folder(folderName(repo));
  if (offlineMode()) throw DownloadError::networkDisabled("Download(" + folder + ")");
  logger().info("Downloading " + folder + " from " +
                ModelRegistry::hubName(ModelRegistry::baseURL(), "HuggingFace") + "...");
  std::optional<platform::net::HttpSession> privateSession;
  if (sessionConfiguration) privateSession.emplace(*sessionConfiguration);
  const platform::net::HttpSession& session = privateSession ? *privateSession : sharedSession();

  const fs::path modelFolder = directory / folder;
  const std::string id = repoId(repo);
  const std::string revision = ModelRegistry::resolveRevision(id, defaultRevision(repo));
  std::set<std::string> requiredNames = ModelNames::requiredModelNames(repo, variant);
  requiredNames.insert(extraNames.begin(), extraNames.end());
  const auto subPathView = subPath(repo);
  const std::optional<std::string> sub =
      subPathView ? std::optional<std::string>(*subPathView) : std::nullopt;
  std::vector<std::string> prefixes;
  for (const auto& name : requiredNames) {
    prefixes.push_back(sub ? *sub + "/" + name + "/" : name + "/");
  }

  const HFTreeLister::ListingOptions listing{HubEndpoint::registry(), config, context};
  if (progressHandler) progressHandler({0, DownloadPhase::listing()});
  std::vector<RemoteFile> working = HFTreeLister::listFiles(
      id, revision, sub.value_or(""),
      [&](const std::string& path, bool isDirectory) {
        return matchesRequiredFiles(path, isDirectory, sub, prefixes);
      },
      session, listing);

  // Required plain files a variant keeps at the repository root. Paths are compared relative to
  // the sub-path: a root "metadata.json" is not masked by one inside a model folder.
  if (sub) {
    std::set<std::string> listed;
    for (const auto& file : working) listed.insert(relativePath(file.path, sub));
    const std::set<std::string> missing = missingPlainFiles(requiredNames, listed);
    if (!missing.empty()) {
      const auto root = HFTreeLister::listFiles(
          id, revision, "", HFTreeLister::includePaths({missing.begin(), missing.end()}), session,
          listing);
      working.insert(working.end(), root.begin(), root.end());
    }
  }
  std::set<std::string> listedPaths;
  for (const auto& file : working) listedPaths.insert(file.path);

  if (const auto snapshot = unmarkedFolderSnapshot(modelFolder, revision)) {
    std::vector<RemoteFile> local = HFTreeLister::listFiles(
        id, revision, sub.value_or(""),
        [&](const std::string& path, bool isDirectory) {
          return matchesLocalSnapshot(path, isDirectory, sub, snapshot->modelFolders,
                                      snapshot->files);
        },
        session, listing);
    std::set<std::string> known;
    for (const auto& file : working) known.insert(relativePath(file.path, sub));
    for (const auto& file : local) known.insert(relativePath(file.path, sub));
    std::vector<std::string> unmatched;
    for (const auto& file : snapshot->files) {
      if (file.find('/') == std::string::npos && !known.contains(file)) unmatched.push_back(file);
    }
    if (sub && !unmatched.empty()) {
      const auto root = HFTreeLister::listFiles(
          id, revision, "", HFTreeLister::includePaths(unmatched), session, listing);
      local.insert(local.end(), root.begin(), root.end());
    }
    working = appendNewPaths(std::move(working), local);
  }
  adoptUnmarkedFolder(modelFolder, revision, working, sub);
  prepareRevisionFolder(modelFolder, revision);
  std::erase_if(working, [&](const RemoteFile& file) { return !listedPaths.contains(file.path); });

  const int count = static_cast<int>(working.size());
  logger().info("Found " + std::to_string(count) + " files to download");
  std::int64_t totalBytes = 0;
  for (const auto& file : working) totalBytes += std::max<std::int64_t>(file.size, 0);
  std::int64_t bytesDone = 0;
  const ProgressReporter reporter{progressHandler, 0.5};
  const FileSource source{HubEndpoint::registry(), id, revision};

  for (int index = 0; index < count; ++index) {
    const RemoteFile& file = working[static_cast<std::size_t>(index)];
    const std::int64_t size = std::max<std::int64_t>(file.size, 0);
    const fs::path destination = modelFolder / relativePath(file.path, sub);
    if (localCopyMatches(file, destination)) {
      bytesDone += size;
      continue;
    }
    ensureDirectory(destination.parent_path(), modelFolder);
    if (listedAsEmpty(file)) {
      // Made locally: no request, so nothing to count or report.
      fetchListedFile(source, file, destination, config, session, {}, context);
      continue;
    }
    ByteProgress onProgress;
    if (progressHandler) {
      onProgress = [&reporter, bytesBefore = bytesDone, totalBytes, index, count](
                       std::int64_t written, std::int64_t) {
        reporter.reportDownload(bytesBefore + written, totalBytes, index, count);
      };
    }
    fetchListedFile(source, file, destination, config, session, onProgress, context);
    bytesDone += size;
    if ((index + 1) % 10 == 0 || index == count - 1) {
      logger().info("Downloaded " + std::to_string(index + 1) + "/" + std::to_string(count) +
                    " files");
    }
    if (progressHandler) {
      const double fraction = totalBytes > 0
                                  ? std::min(1.0, static_cast<double>(bytesDone) / totalBytes)
                                  : std::min(1.0, static_cast<double>(index + 1) / count);
      progressHandler({0.5 * fraction, DownloadPhase::downloading(index + 1, count)});
    }
  }

  for (const RemoteFile& file : working) {
    requireInPlace(file, modelFolder / relativePath(file.path, sub));
  }
  const std::vector<std::string> missing = missingModels(modelFolder, requiredNames);
  if (!missing.empty()) throw DownloadError::modelNotFound(missing.front());
  logger().info("Downloaded all required models for " + folder);
}

}  // namespace corvane::DownloadUtils
