#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/models/download_config.h"
#include "engine/models/download_progress.h"
#include "engine/models/model_load_flow.h"
#include "engine/models/repo.h"
#include "engine/models/stream_download.h"

namespace corvane::DownloadUtils {

namespace detail {
// prepareAndLoad without its result type: `load` stores what it made.
void prepareAndLoad(Repo repo, const std::filesystem::path& directory,
                    const std::set<std::string>& requiredNames,
                    const std::optional<std::string>& variant, const DownloadConfig& config,
                    const ProgressHandler& progressHandler, const std::function<void()>& load,
                    const TransferContext& context);
}  // namespace detail

// Gets a repository's files onto the disk and runs the caller's `load` step. The folder is used
// as it is when it holds `requiredNames` complete at the selected revision (no network then);
// otherwise the repository is downloaded first (refused in offline mode with DownloadError
// modelMissing). When `load` fails, the load-failure fallback decides: offline mode, a
// cancellation, a transient network error, an error no download can cause or cure, and a cache
// whose files match what the hub publishes keep the folder and pass the error on; any other
// failure deletes the folder, prepares it afresh and loads once more, and a second failure is
// diagnosed against the hub's sizes before it is thrown.
template <typename Load>
auto prepareAndLoad(Repo repo, const std::filesystem::path& directory,
                    const std::set<std::string>& requiredNames,
                    const std::optional<std::string>& variant, const DownloadConfig& config,
                    const ProgressHandler& progressHandler, Load&& load,
                    const TransferContext& context = {}) -> std::invoke_result_t<Load&> {
  using Result = std::invoke_result_t<Load&>;
  if constexpr (std::is_void_v<Result>) {
    detail::prepareAndLoad(
        repo, directory, requiredNames, variant, config, progressHandler, [&] { load(); }, context);
  } else {
    std::optional<Result> result;
    detail::prepareAndLoad(
        repo, directory, requiredNames, variant, config, progressHandler,
        [&] { result.emplace(load()); }, context);
    return std::move(*result);
  }
}

// loadModelsAttempt under the load-failure fallback: any failure of the attempt (the local
// check, the download or the loading) goes through the same rules.
LoadedModels loadModels(Repo repo, const std::vector<std::string>& modelNames,
                        const std::filesystem::path& directory,
                        platform::ml::MLComputeUnits computeUnits,
                        const std::optional<std::string>& variant, const DownloadConfig& config,
                        const ProgressHandler& progressHandler,
                        const TransferContext& context = {});

}  // namespace corvane::DownloadUtils

namespace corvane::ModelHub {
// The repository model load under the name some callers use.
inline DownloadUtils::LoadedModels loadModels(Repo repo, const std::vector<std::string>& modelNames,
                                              const std::filesystem::path& directory,
                                              platform::ml::MLComputeUnits computeUnits,
                                              const std::optional<std::string>& variant,
                                              const DownloadConfig& config,
                                              const ProgressHandler& progressHandler,
                                              const TransferContext& context = {}) {
  return DownloadUtils::loadModels(repo, modelNames, directory, computeUnits, variant, config,
                                   progressHandler, context);
}
}  // namespace corvane::ModelHub
