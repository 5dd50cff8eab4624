#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/models/download_config.h"
#include "engine/models/download_progress.h"
#include "engine/models/remote_file.h"
#include "engine/models/repo.h"
#include "engine/models/stream_download.h"
#include "platform/ml/ml_compute_units.h"
#include "platform/ml/ml_model.h"

namespace corvane::DownloadUtils {

using LoadedModels = std::map<std::string, std::shared_ptr<platform::ml::MLModel>>;

// One attempt of a repository model load: finds the repository's folder under `directory`
// complete and at the selected revision (no network then), else downloads it (refused in
// offline mode with DownloadError modelMissing), then loads each of `modelNames` in order with
// one configuration of `computeUnits`. Progress: 0.5 once found locally, then one compiling
// report per model and 1.0 at the end. Deletes nothing; errors reach the caller unchanged.
LoadedModels loadModelsAttempt(Repo repo, const std::vector<std::string>& modelNames,
                               const std::filesystem::path& directory,
                               platform::ml::MLComputeUnits computeUnits,
                               const std::optional<std::string>& variant,
                               const DownloadConfig& config, const ProgressHandler& progressHandler,
                               const TransferContext& context = {});

// After a second failed load: compares the local sizes of the required files with the sizes the
// hub publishes and logs whether the cache is truncated or intact. Nothing in offline mode;
// never throws.
void diagnoseLoadFailure(Repo repo, const std::filesystem::path& directory,
                         const std::set<std::string>& requiredNames, std::stop_token stop = {});

// Entries "<relative path> (<local>/<listed> bytes)" for listed files larger than their local
// copy, sorted.
std::vector<std::string> undersizedFiles(const std::vector<RemoteFile>& files,
                                         const std::filesystem::path& folder,
                                         const std::optional<std::string>& subPath);

// The include rule of a listing of required paths: the path itself, anything inside it, and
// (for folders) the folders leading to it.
bool matchesRequiredPaths(const std::string& path, bool isDirectory,
                          const std::vector<std::string>& requiredPaths);

// The required paths of `names` inside the repository: below its sub-path when it has one.
std::vector<std::string> requiredRepositoryPaths(Repo repo, const std::set<std::string>& names);

// The revision loads of `repo` use: the registry's override, else the repository's default.
std::string selectedRevision(Repo repo);

// The hub's listing of the required files of `repo` at the selected revision, to check local
// copies against. Errors of the listing reach the caller.
std::vector<RemoteFile> listRequiredFiles(Repo repo, const std::set<std::string>& requiredNames,
                                          std::stop_token stop);

// ["a", "b"], as messages show a list of names.
std::string renderNameList(const std::vector<std::string>& names);

}  // namespace corvane::DownloadUtils
