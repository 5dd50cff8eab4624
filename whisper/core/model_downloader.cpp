#include "whisper/core/model_downloader.h"

#include <algorithm>
#include <system_error>

#include "platform/files/path_exists.h"
#include "platform/text/number_text.h"
#include "whisper/core/hub_api.h"
#include "whisper/core/logging.h"
#include "whisper/core/model_utilities.h"

namespace ferrowind {

namespace fs = std::filesystem;

namespace {

const std::string quote = "\"";

std::vector<std::string> patternPieces(const std::string& pattern) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= pattern.size()) {
    const std::size_t end = std::min(pattern.find('/', start), pattern.size());
    if (end > start) pieces.push_back(pattern.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// A pattern counts as present when the fixed folder it starts with holds something that a
// finished snapshot put there: files an interrupted download left behind do not count.
bool isPatternPresent(const std::string& pattern, const fs::path& local,
                      const std::vector<std::string>& finished) {
  std::string prefix;
  fs::path folder = local;
  bool any = false;
  for (const std::string& piece : patternPieces(pattern)) {
    if (piece.find('*') != std::string::npos) break;
    folder /= piece;
    prefix += piece + "/";
    any = true;
  }
  if (!any) return false;
  std::error_code error;
  if (!platform::files::pathExists(folder)) return false;
  fs::directory_iterator entries(folder, error);
  if (error || entries == fs::directory_iterator()) return false;
  return std::any_of(finished.begin(), finished.end(),
                     [&](const std::string& file) { return file.rfind(prefix, 0) == 0; });
}

}  // namespace

std::string ModelInfo::searchPattern() const {
  return name + "/" + version.value_or("*") + "/" + variant.value_or("*") + "/*";
}

fs::path ModelInfo::folderURL(const fs::path& base) const {
  fs::path folder = base / name;
  if (version) folder /= *version;
  if (variant) folder /= *variant;
  return folder;
}

std::string ModelInfo::description() const {
  std::string text = name;
  if (version) text += "/" + *version;
  if (variant) text += "/" + *variant;
  return text;
}

std::string ModelInfo::debugDescription() const {
  const auto raw = static_cast<int>(computeUnits);
  const std::string units = raw >= 0 && raw <= 3
                                ? platform::ml::computeUnitsDescription(computeUnits)
                                : std::string("unknown");
  return "ModelInfo(name: " + name + ", version: " + version.value_or("nil") +
         ", variant: " + variant.value_or("nil") + ", computeUnit: " + units + ")";
}

std::optional<fs::path> ModelInfo::rootFolder(const fs::path& url) const {
  fs::path current = url;
  while (std::distance(current.begin(), current.end()) >= 2) {
    if (current.filename() == name) return current.parent_path();
    current = current.parent_path();
  }
  return std::nullopt;
}

namespace {

HubApi hubClient(const ModelDownloadConfig& config, const std::optional<fs::path>& downloadBase,
                 bool offline) {
  return HubApi(HubApiConfig{.downloadBase = downloadBase ? downloadBase : config.downloadBase,
                             .token = config.modelToken,
                             .endpoint = config.endpoint.empty()
                                             ? std::nullopt
                                             : std::optional<std::string>(config.endpoint),
                             .useBackgroundSession = config.useBackgroundSession,
                             .offline = offline});
}

}  // namespace

fs::path ModelDownloader::downloadModel(const ModelInfo& info,
                                        const std::optional<fs::path>& downloadBase, bool offline,
                                        std::stop_token stop) const {
  const std::string pattern = info.searchPattern();
  const HubApi hub = hubClient(config_, downloadBase, offline);
  if (offline) {
    Logging::debug("[ModelDownloader] Searching for models matching " + quote + pattern + quote +
                   " in " + config_.modelRepo + " (model)");
    if (hub.getFilenames(config_.modelRepo, config_.revision, {pattern}, stop).empty()) {
      throw ModelDownloaderError::modelUnavailable("No models found matching " + quote + pattern +
                                                   quote + " in " + config_.modelRepo);
    }
  }
  Logging::debug("[ModelDownloader] Downloading model " + pattern +
                 " with offline mode: " + (offline ? "true" : "false"));
  return hub.snapshot(config_.modelRepo, config_.revision, {pattern}, nullptr, stop);
}

fs::path ModelDownloader::localRepositoryFolder(const std::optional<fs::path>& downloadBase) const {
  return hubClient(config_, downloadBase, false).localRepoLocation(config_.modelRepo);
}

std::optional<fs::path> ModelDownloader::findModel(const fs::path& folder,
                                                   const std::string& fileName) const {
  const fs::path url = ModelUtilities::modelURL(folder, fileName);
  if (platform::files::pathExists(url)) return url;
  return std::nullopt;
}

fs::path ModelDownloader::resolveModel(const std::string& fileName, const ModelInfo& info,
                                       const std::optional<fs::path>& modelFolder,
                                       const std::optional<fs::path>& downloadBase,
                                       bool downloadAllowed, const StateCallback& stateCallback,
                                       std::stop_token stop) const {
  if (const auto folder = modelFolder ? modelFolder : config_.modelFolder) {
    if (const auto found = findModel(info.folderURL(*folder), fileName)) {
      Logging::debug("[ModelDownloader] Found " + fileName + " in model folder");
      return *found;
    }
  }
  std::optional<fs::path> cached;
  try {
    cached = downloadModel(info, downloadBase, true, stop);
  } catch (const std::exception&) {
    // Not in the cache: the network decides below.
  }
  if (cached) {
    if (const auto found = findModel(info.folderURL(*cached), fileName)) {
      Logging::debug("[ModelDownloader] Found existing " + fileName + " in cache");
      if (stateCallback) stateCallback(ModelState::downloaded);
      return *found;
    }
  }
  if (!downloadAllowed) {
    throw ModelDownloaderError::modelUnavailable("No model found for " + fileName +
                                                 " (download disabled)");
  }
  if (stateCallback) stateCallback(ModelState::downloading);
  const fs::path snapshot = downloadModel(info, downloadBase, false, stop);
  if (const auto found = findModel(info.folderURL(snapshot), fileName)) {
    Logging::debug("[ModelDownloader] Downloaded " + fileName);
    if (stateCallback) stateCallback(ModelState::downloaded);
    return *found;
  }
  throw ModelDownloaderError::modelUnavailable("No model found for " + fileName);
}

std::string ModelDownloader::resolveModelPath(const std::string& fileName, const ModelInfo& info,
                                              const std::optional<fs::path>& modelFolder,
                                              const std::optional<fs::path>& downloadBase,
                                              bool downloadAllowed,
                                              const StateCallback& stateCallback,
                                              std::stop_token stop) const {
  return resolveModel(fileName, info, modelFolder, downloadBase, downloadAllowed, stateCallback,
                      stop)
      .string();
}

fs::path ModelDownloader::ensureModels(const std::vector<std::string>& patterns,
                                       const std::optional<fs::path>& downloadBase,
                                       bool downloadAllowed, const Progress& progress,
                                       std::stop_token stop) const {
  const fs::path local = localRepositoryFolder(downloadBase);
  const auto finished = HubApi::finishedFiles(local);
  const bool allPresent = std::all_of(patterns.begin(), patterns.end(), [&](const auto& pattern) {
    return isPatternPresent(pattern, local, finished);
  });
  if (allPresent) {
    Logging::debug("[ModelDownloader] All models found in local cache at " + local.string());
    return local;
  }
  if (!downloadAllowed) {
    throw ModelDownloaderError::modelUnavailable("No local models found for repo '" +
                                                 config_.modelRepo + "' and download is disabled.");
  }
  Logging::info("[ModelDownloader] Downloading " + platform::text::integerText(patterns.size()) +
                " model(s) from " + config_.modelRepo + "...");
  const fs::path snapshot = hubClient(config_, downloadBase, false)
                                .snapshot(
                                    config_.modelRepo, config_.revision, patterns,
                                    progress ? progress : [](double) {}, stop);
  Logging::info("[ModelDownloader] Download complete: " + snapshot.string());
  return snapshot;
}

std::vector<std::string> ModelDownloader::listModelFiles(
    const std::vector<std::string>& patterns, const std::optional<fs::path>& downloadBase,
    std::stop_token stop) const {
  return hubClient(config_, downloadBase, false)
      .getFilenames(config_.modelRepo, config_.revision, patterns, stop);
}

}  // namespace ferrowind
