#include "whisper/core/hub_api.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "engine/models/download_config.h"
#include "engine/models/download_paths.h"
#include "engine/models/hf_tree_lister.h"
#include "engine/models/hub_log.h"
#include "engine/models/hub_request.h"
#include "engine/models/model_registry.h"
#include "engine/models/resumable_download.h"
#include "engine/models/with_retry.h"
#include "platform/files/atomic_file.h"
#include "platform/files/read_file.h"

namespace ferrowind {

namespace fs = std::filesystem;

namespace {

// The snapshot's record of finished files, kept inside the repository folder.
constexpr const char* finishedRecordName = ".snapshot_finished";
// A record beyond this is not one we wrote.
constexpr std::size_t maxFinishedRecordBytes = 16u << 20;

bool matchesAnyGlob(const std::string& path, const std::vector<std::string>& globs) {
  return std::any_of(globs.begin(), globs.end(), [&](const std::string& glob) {
    return fnmatch(glob.c_str(), path.c_str(), 0) == 0;
  });
}

std::string trimmedTrailingSlashes(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

// The whole listing of a repository. The lister forms its first page from the registry's
// address; another endpoint takes its place there, and later pages come from the hub's links.
std::vector<corvane::RemoteFile> listRepository(const std::string& repoId,
                                                std::string_view revision,
                                                const std::string& hubBase, std::stop_token stop) {
  const std::string registryBase = trimmedTrailingSlashes(corvane::ModelRegistry::baseURL());
  const auto& session = corvane::DownloadUtils::sharedSession();
  const corvane::HFTreeLister::PageFetcher fetchPage = [&](const std::string& pageURL) {
    std::string url = pageURL;
    if (hubBase != registryBase && url.rfind(registryBase, 0) == 0) {
      url = hubBase + url.substr(registryBase.size());
    }
    return corvane::HFTreeLister::listTree(url, session, stop);
  };
  return corvane::HFTreeLister::listFiles(
      repoId, std::string(revision), "", [](const std::string&, bool) { return true; }, fetchPage);
}

void recordFinished(const fs::path& repoFolder, const std::set<std::string>& files) {
  std::string body;
  for (const std::string& file : files) body += file + "\n";
  platform::files::writeFileAtomically(repoFolder / finishedRecordName, body);
}

}  // namespace

HubApi::HubApi(HubApiConfig config)
    : downloadBase_(config.downloadBase.value_or(defaultDownloadBase())),
      config_(std::move(config)) {}

fs::path HubApi::defaultDownloadBase() {
  if (const char* documents = std::getenv("XDG_DOCUMENTS_DIR"); documents && *documents) {
    return fs::path(documents) / "huggingface";
  }
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : ".") / "Documents" / "huggingface";
}

std::string HubApi::endpoint() const {
  return trimmedTrailingSlashes(config_.endpoint.value_or(corvane::ModelRegistry::baseURL()));
}

bool HubApi::isOffline() const { return config_.offline || corvane::DownloadUtils::offlineMode(); }

fs::path HubApi::localRepoLocation(std::string_view repoId) const {
  return downloadBase_ / "models" / std::string(repoId);
}

std::vector<std::string> HubApi::finishedFiles(const fs::path& repoFolder) {
  std::error_code error;
  const auto size = fs::file_size(repoFolder / finishedRecordName, error);
  if (error || size > maxFinishedRecordBytes) return {};
  const auto body = platform::files::readWholeFile(repoFolder / finishedRecordName, error);
  if (!body) return {};
  std::vector<std::string> files;
  std::istringstream lines(*body);
  for (std::string line; std::getline(lines, line);) {
    if (corvane::DownloadUtils::isContainedRelativePath(line)) files.push_back(line);
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> HubApi::getFilenames(std::string_view repoId, std::string_view revision,
                                              const std::vector<std::string>& globs,
                                              std::stop_token stop) const {
  std::vector<std::string> names;
  if (isOffline()) {
    for (const std::string& file : finishedFiles(localRepoLocation(repoId))) {
      if (matchesAnyGlob(file, globs)) names.push_back(file);
    }
    return names;
  }
  const auto listed = listRepository(std::string(repoId), revision, endpoint(), stop);
  for (const auto& file : listed) {
    if (matchesAnyGlob(file.path, globs)) names.push_back(file.path);
  }
  return names;
}

fs::path HubApi::snapshot(std::string_view repoId, std::string_view revision,
                          const std::vector<std::string>& globs, const Progress& progress,
                          std::stop_token stop) const {
  const fs::path folder = localRepoLocation(repoId);
  if (isOffline()) {
    const auto finished = finishedFiles(folder);
    const bool any = std::any_of(finished.begin(), finished.end(), [&](const std::string& file) {
      return matchesAnyGlob(file, globs);
    });
    if (!any) {
      throw std::runtime_error("No finished local snapshot of " + std::string(repoId) +
                               " matches the patterns");
    }
    if (progress) progress(1.0);
    return folder;
  }

  const std::string repo(repoId);
  const auto& session = corvane::DownloadUtils::sharedSession();
  const std::string hubBase = endpoint();
  const auto listed = listRepository(repo, revision, hubBase, stop);
  std::vector<corvane::RemoteFile> files;
  for (const auto& file : listed) {
    if (!matchesAnyGlob(file.path, globs)) continue;
    // A name from the hub becomes a local path: it must stay inside the snapshot.
    if (!corvane::DownloadUtils::isContainedRelativePath(file.path)) {
      throw std::runtime_error("The model hub listed an unsafe path: " + file.path);
    }
    files.push_back(file);
  }

  std::int64_t totalBytes = 0;
  for (const auto& file : files) totalBytes += std::max<std::int64_t>(file.size, 0);
  auto report = [&](std::int64_t bytes) {
    if (!progress) return;
    progress(totalBytes > 0
                 ? std::min(1.0, static_cast<double>(bytes) / static_cast<double>(totalBytes))
                 : 1.0);
  };

  const auto finishedBefore = finishedFiles(folder);
  std::set<std::string> finished(finishedBefore.begin(), finishedBefore.end());
  const corvane::DownloadConfig downloadConfig = corvane::DownloadConfig::defaultConfig();
  const corvane::TransferContext context{stop, nullptr};
  std::int64_t doneBytes = 0;
  for (const auto& file : files) {
    const fs::path destination = folder / file.path;
    if (finished.contains(file.path) && corvane::DownloadUtils::isPresent(destination)) {
      doneBytes += std::max<std::int64_t>(file.size, 0);
      report(doneBytes);
      continue;
    }
    fs::create_directories(destination.parent_path());
    if (file.size == 0) {
      corvane::DownloadUtils::placeEmptyFile(destination);
    } else {
      const std::string url = hubBase + "/" + corvane::ModelRegistry::resolveRepoId(repo) +
                              "/resolve/" + std::string(revision) + "/" +
                              corvane::DownloadUtils::percentEncodePath(file.path);
      auto request = corvane::DownloadUtils::authorizedRequest(url, downloadConfig.timeout);
      if (config_.token) request.headers.set("Authorization", "Bearer " + *config_.token);
      const std::int64_t before = doneBytes;
      const corvane::ByteProgress onBytes = [&](std::int64_t written, std::int64_t) {
        report(before + written);
      };
      const fs::path fetched = corvane::DownloadUtils::withRetry(
          file.path, 4, 1.0, corvane::DownloadUtils::logger(),
          [&](int attempt) {
            return corvane::DownloadUtils::resumableDownload(
                attempt, file.path, request, corvane::DownloadUtils::partialPath(destination),
                corvane::DownloadUtils::sidecarPath(destination), file.size, downloadConfig,
                session, onBytes, file.contentID, context);
          },
          context);
      corvane::DownloadUtils::moveIntoPlace(fetched, destination);
    }
    doneBytes += std::max<std::int64_t>(file.size, 0);
    report(doneBytes);
    finished.insert(file.path);
  }
  fs::create_directories(folder);
  recordFinished(folder, finished);
  report(totalBytes);
  return folder;
}

}  // namespace ferrowind
