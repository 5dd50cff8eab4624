#include "engine/models/file_set_download.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/models/concurrent_progress.h"
#include "engine/models/download_error.h"
#include "engine/models/download_paths.h"
#include "engine/models/hf_tree_lister.h"
#include "engine/models/hub_log.h"
#include "engine/models/hub_request.h"
#include "engine/models/listed_file_fetch.h"
#include "engine/models/model_cache.h"
#include "engine/models/model_registry.h"

namespace corvane::DownloadUtils {
namespace {

namespace fs = std::filesystem;

struct FileSetJob {
  const std::vector<RemoteFile>& files;
  const std::string& subPath;
  const fs::path& directory;
  std::string repoId;
  std::string revision;
  const DownloadConfig& config;
  const platform::net::HttpSession& session;
  bool reportsBytes;
  ConcurrentProgress& progress;
};

void downloadListedFile(const FileSetJob& job, std::size_t index, const TransferContext& context) {
  const RemoteFile& file = job.files[index];
  const int fileIndex = static_cast<int>(index);
  const int total = static_cast<int>(job.files.size());
  const fs::path destination = job.directory / file.path;

  ByteProgress onProgress;
  if (file.size > 0 && job.reportsBytes) {
    onProgress = [&job, fileIndex](std::int64_t bytesWritten, std::int64_t) {
      job.progress.updateInFlight(fileIndex, bytesWritten);
    };
  }
  if (localCopyMatches(file, destination)) {
    job.progress.completeFile(fileIndex, file.size);
    return;
  }
  fs::create_directories(destination.parent_path());
  fetchListedFile(FileSource{HubEndpoint::registry(), job.repoId, job.revision}, file, destination,
                  job.config, job.session, onProgress, context);
  const int completed = job.progress.completeFile(fileIndex, std::max<std::int64_t>(file.size, 0));
  if (completed % 5 == 0 || completed == total) {
    logger().info("Downloaded " + std::to_string(completed) + "/" + std::to_string(total) + " " +
                  job.subPath + " files");
  }
}

// Runs the files `limit` at a time, starting them in list order; the first failure cancels
// the others, waits for them and is thrown.
void downloadAll(const FileSetJob& job, const TransferContext& context) {
  const std::size_t count = job.files.size();
  if (count == 0) return;
  const std::size_t limit = static_cast<std::size_t>(std::max(job.config.maxConcurrentFiles, 1));
  std::stop_source cancelAll;
  const std::stop_callback forward(context.stop, [&cancelAll] { cancelAll.request_stop(); });
  std::atomic<std::size_t> next{0};
  std::mutex failureMutex;
  std::exception_ptr failure;

  const auto worker = [&] {
    const TransferContext fileContext{cancelAll.get_token(), context.clock};
    while (!cancelAll.stop_requested()) {
      const std::size_t index = next.fetch_add(1);
      if (index >= count) return;
      try {
        downloadListedFile(job, index, fileContext);
      } catch (...) {
        const std::lock_guard lock(failureMutex);
        if (!failure) failure = std::current_exception();
        cancelAll.request_stop();
        return;
      }
    }
  };
  {
    std::vector<std::jthread> workers;
    for (std::size_t started = 0; started < std::min(limit, count); ++started) {
      workers.emplace_back(worker);
    }
  }
  if (failure) std::rethrow_exception(failure);
  if (next.load() < count) throw platform::CancellationError();
}

// The local sub-folder follows the revision before anything is fetched into it.
void reconcile(const fs::path& folder, const std::string& repoId, const std::string& revision,
               const std::optional<std::string>& subPath, const std::vector<RemoteFile>& files,
               const platform::net::HttpSession& session,
               const HFTreeLister::ListingOptions& listing) {
  if (const auto snapshot = unmarkedFolderSnapshot(folder, revision)) {
    const auto local = HFTreeLister::listFiles(
        repoId, revision, subPath.value_or(""),
        [&](const std::string& path, bool isDirectory) {
          return matchesLocalSnapshot(path, isDirectory, subPath, snapshot->modelFolders,
                                      snapshot->files);
        },
        session, listing);
    std::vector<RemoteFile> adoption = files;
    std::set<std::string> paths;
    for (const auto& file : adoption) paths.insert(file.path);
    for (const auto& file : local) {
      if (paths.insert(file.path).second) adoption.push_back(file);
    }
    adoptUnmarkedFolder(folder, revision, adoption, subPath);
  }
  prepareRevisionFolder(folder, revision);
}

}  // namespace

void downloadFiles(
    Repo repo, const std::string& subPath, const fs::path& directory, const DownloadConfig& config,
    const ProgressHandler& progressHandler, const ExcludeRule& exclude,
    const std::optional<platform::net::HttpSessionConfiguration>& sessionConfiguration,
    const TransferContext& context) {
  const std::string label = "download(" + std::string(folderName(repo)) + "/" + subPath + ")";
  if (offlineMode()) throw DownloadError::networkDisabled(label);
  if (!isContainedRelativePath(subPath)) {
    throw std::invalid_argument("The folder " + subPath + " climbs out of the repository");
  }
  std::optional<platform::net::HttpSession> privateSession;
  if (sessionConfiguration) privateSession.emplace(*sessionConfiguration);
  const platform::net::HttpSession& session = privateSession ? *privateSession : sharedSession();

  if (progressHandler) progressHandler({0, DownloadPhase::listing()});
  const HFTreeLister::ListingOptions listing{HubEndpoint::registry(), config, context};
  const std::string id = repoId(repo);
  const std::string revision = ModelRegistry::resolveRevision(id, defaultRevision(repo));
  const std::vector<RemoteFile> files = HFTreeLister::listFiles(
      id, revision, subPath,
      [&exclude](const std::string& path, bool) { return !exclude || !exclude(path); }, session,
      listing);

  const std::optional<std::string> optionalSubPath =
      subPath.empty() ? std::nullopt : std::optional<std::string>(subPath);
  reconcile(subPath.empty() ? directory : directory / subPath, id, revision, optionalSubPath, files,
            session, listing);

  const int count = static_cast<int>(files.size());
  logger().info("Found " + std::to_string(count) + " files in " + subPath);
  std::int64_t totalBytes = 0;
  for (const auto& file : files) totalBytes += std::max<std::int64_t>(file.size, 0);
  if (progressHandler) {
    progressHandler({count == 0 ? 1.0 : 0.0, DownloadPhase::downloading(0, count)});
  }
  ConcurrentProgress progress(ProgressReporter{progressHandler, 1.0}, totalBytes, count);
  const FileSetJob job{files,    subPath, directory, id,
                       revision, config,  session,   static_cast<bool>(progressHandler),
                       progress};
  downloadAll(job, context);
  for (const RemoteFile& file : files) requireInPlace(file, directory / file.path);
  logger().info("Downloaded " + subPath + " from " + std::string(folderName(repo)));
}

bool matchesLocalSnapshot(const std::string& path, bool isDirectory,
                          const std::optional<std::string>& subPath,
                          const std::set<std::string>& modelFolders,
                          const std::set<std::string>& files) {
  const std::string relative = relativePath(path, subPath);
  for (const auto& model : modelFolders) {
    if (model.empty() || model == relative || relative.starts_with(model + "/") ||
        (isDirectory && model.starts_with(relative + "/"))) {
      return true;
    }
  }
  if (files.contains(relative)) return true;
  if (isDirectory) {
    for (const auto& file : files) {
      if (file.starts_with(relative + "/")) return true;
    }
  }
  return false;
}

}  // namespace corvane::DownloadUtils
