#include "whisper/core/hub_api.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "engine/models/download_config.h"
#include "engine/models/download_error.h"
#include "engine/models/download_paths.h"
#include "engine/models/hf_tree_lister.h"
#include "engine/models/hub_endpoint.h"
#include "engine/models/hub_request.h"
#include "engine/models/listed_file_fetch.h"
#include "engine/models/model_registry.h"
#include "platform/files/atomic_file.h"
#include "platform/files/read_file.h"
#include "platform/net/network_text.h"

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

// The whole listing of a repository, from the client's hub.
std::vector<corvane::RemoteFile> listRepository(const std::string& repoId,
                                                std::string_view revision,
                                                const corvane::HubEndpoint& hub,
                                                const corvane::DownloadConfig& config,
                                                const corvane::TransferContext& context) {
  return corvane::HFTreeLister::listFiles(
      repoId, std::string(revision), "", [](const std::string&, bool) { return true; },
      corvane::DownloadUtils::sharedSession(),
      corvane::HFTreeLister::ListingOptions{hub, config, context});
}

void recordFinished(const fs::path& repoFolder, const std::set<std::string>& files) {
  std::string body;
  for (const std::string& file : files) body += file + "\n";
  platform::files::writeFileAtomically(repoFolder / finishedRecordName, body);
}

// A file the record names is kept without reading it again when it still stands there with the
// size the hub lists now; one the hub has since changed is fetched afresh.
bool finishedCopyFits(const corvane::RemoteFile& file, const fs::path& destination) {
  if (!corvane::DownloadUtils::isPresent(destination)) return false;
  std::error_code error;
  const auto size = fs::file_size(destination, error);
  return file.size <= 0 || (!error && static_cast<std::int64_t>(size) == file.size);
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
  const auto listed = listRepository(std::string(repoId), revision, hubEndpoint(), transferConfig(),
                                     corvane::TransferContext{stop, config_.clock});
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
  const corvane::HubEndpoint hub = hubEndpoint();
  const corvane::DownloadConfig transfers = transferConfig();
  const corvane::TransferContext context{stop, config_.clock};
  const auto listed = listRepository(repo, revision, hub, transfers, context);
  std::vector<corvane::RemoteFile> files;
  for (const auto& file : listed) {
    if (!matchesAnyGlob(file.path, globs)) continue;
    // A name from the hub becomes a local path: it must stay inside the snapshot.
    if (!corvane::DownloadUtils::isContainedRelativePath(file.path)) {
      throw std::runtime_error("The model hub listed an unsafe path: " +
                               platform::net::withControlsEscaped(file.path));
    }
    // The snapshot's record sits among the files: a listed file of that name would overwrite
    // it, and the record would then name whatever the hub wrote there.
    if (file.path == finishedRecordName) {
      throw corvane::DownloadError::invalidResponse(
          0, "it names " + file.path + ", a name the download keeps for its own working files");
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
  const corvane::DownloadUtils::FileSource source{hub, repo, std::string(revision)};
  std::int64_t doneBytes = 0;
  for (const auto& file : files) {
    const fs::path destination = folder / file.path;
    if (finished.contains(file.path) && finishedCopyFits(file, destination)) {
      doneBytes += std::max<std::int64_t>(file.size, 0);
      report(doneBytes);
      continue;
    }
    fs::create_directories(destination.parent_path());
    const std::int64_t before = doneBytes;
    corvane::DownloadUtils::fetchListedFile(
        source, file, destination, transfers, corvane::DownloadUtils::sharedSession(),
        [&](std::int64_t written, std::int64_t) { report(before + written); }, context);
    doneBytes += std::max<std::int64_t>(file.size, 0);
    report(doneBytes);
    // Recorded as each file lands: a download killed later fetches only what it had not.
    finished.insert(file.path);
    recordFinished(folder, finished);
  }
  fs::create_directories(folder);
  recordFinished(folder, finished);
  for (const auto& file : files) corvane::DownloadUtils::requireInPlace(file, folder / file.path);
  report(totalBytes);
  return folder;
}

corvane::DownloadConfig HubApi::transferConfig() const {
  return config_.transfers.value_or(corvane::DownloadConfig::defaultConfig());
}

corvane::HubEndpoint HubApi::hubEndpoint() const {
  return corvane::HubEndpoint::at(endpoint(), config_.token);
}

}  // namespace ferrowind
