#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/models/download_config.h"
#include "platform/clock/clock.h"

namespace corvane {
struct HubEndpoint;
}

namespace ferrowind {

// How one model-hub client is made. Absent values take the client's defaults.
struct HubApiConfig {
  // Where repositories are kept: <downloadBase>/models/<repository id>/<path>.
  std::optional<std::filesystem::path> downloadBase{};
  // Sent as the bearer token, under the rule every hub token follows: to the endpoint's own
  // origin only, over https or to a loopback host; absent: the environment's hub token.
  std::optional<std::string> token{};
  // The hub's base address; absent: the model registry's.
  std::optional<std::string> endpoint{};
  bool useBackgroundSession = false;
  // Answers from finished local snapshots only, never the network.
  bool offline = false;
  // The stall watchdog of the transfers; absent: the downloads' defaults.
  std::optional<corvane::DownloadConfig> transfers{};
  // The clock of the watchdog and the retry pauses; nullptr: the suspending clock.
  platform::clock::Clock* clock = nullptr;
};

// The engine's model-hub client: lists a repository's files by shell patterns and mirrors the
// matching ones into a local snapshot folder through the engine's downloader. A snapshot records
// each file it finished, so a folder an interrupted download left behind is never taken for a
// finished one, and a later snapshot fetches only what was not recorded. Blocking calls; a
// client holds no state between calls.
class HubApi {
 public:
  using Progress = std::function<void(double fraction)>;

  explicit HubApi(HubApiConfig config);

  // XDG documents + "huggingface".
  static std::filesystem::path defaultDownloadBase();

  const std::filesystem::path& downloadBase() const { return downloadBase_; }
  std::string endpoint() const;
  bool isOffline() const;

  // <downloadBase>/models/<repoId>; no network.
  std::filesystem::path localRepoLocation(std::string_view repoId) const;

  // The repository's file paths that match any pattern as fnmatch without flags does ("*" also
  // matches "/"), in listing order. Offline: the finished local files. Throws the hub's errors.
  std::vector<std::string> getFilenames(std::string_view repoId, std::string_view revision,
                                        const std::vector<std::string>& globs,
                                        std::stop_token stop = {}) const;

  // Makes every matching file present in localRepoLocation(repoId) and returns that folder.
  // A listed path that would leave the folder is refused before anything is fetched. Offline,
  // the folder is answered when its finished files match, else the call throws. Throws the
  // hub's errors and std::runtime_error for a refused or missing snapshot.
  std::filesystem::path snapshot(std::string_view repoId, std::string_view revision,
                                 const std::vector<std::string>& globs, const Progress& progress,
                                 std::stop_token stop = {}) const;

  // The files of the folder that a finished snapshot put there, relative to it, sorted. Each
  // file is recorded as it lands.
  static std::vector<std::string> finishedFiles(const std::filesystem::path& repoFolder);

 private:
  corvane::HubEndpoint hubEndpoint() const;
  corvane::DownloadConfig transferConfig() const;

  std::filesystem::path downloadBase_;
  HubApiConfig config_;
};

}  // namespace ferrowind
