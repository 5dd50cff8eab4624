#include "app/transcription/whisper_model_download.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <set>
#include <system_error>
#include <vector>

#include "app/transcription/model_manager_error.h"
#include "engine/models/authorized_fetch.h"
#include "engine/models/download_config.h"
#include "engine/models/download_paths.h"
#include "engine/models/hf_tree_lister.h"
#include "engine/models/hub_log.h"
#include "engine/models/hub_request.h"
#include "engine/models/resumable_download.h"
#include "engine/models/with_retry.h"
#include "platform/files/atomic_file.h"

namespace sayl {

namespace fs = std::filesystem;

namespace {

constexpr const char* hubRevision = "main";

// A catalogue name becomes part of a hub search pattern and of local paths: only a plain folder
// name may do either.
bool isPlainFolderName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("/\\*?[]") == std::string::npos;
}

// The folder of a listed file that matches "*" + variant + "/*": the path up to and including
// the first "<variant>/" in it.
std::optional<std::string> matchedFolder(const std::string& path, const std::string& variant) {
  const std::string needle = variant + "/";
  const auto at = path.find(needle);
  if (at == std::string::npos || at + needle.size() >= path.size()) return std::nullopt;
  return path.substr(0, at + variant.size());
}

}  // namespace

fs::path downloadWhisperModelFolder(const std::string& variant, const fs::path& downloadBase,
                                    std::string_view repository,
                                    const std::function<void(double)>& progress,
                                    const corvane::TransferContext& context) {
  if (!isPlainFolderName(variant)) {
    throw ModelManagerError::downloadFailed("Unknown Whisper variant " + variant);
  }
  const std::string repoId(repository);
  const auto& session = corvane::DownloadUtils::sharedSession();
  const auto listed = corvane::HFTreeLister::listFiles(
      repoId, hubRevision, "", [](const std::string&, bool) { return true; }, session,
      context.stop);

  std::vector<corvane::RemoteFile> files;
  std::set<std::string> folders;
  for (const auto& file : listed) {
    const auto folder = matchedFolder(file.path, variant);
    if (!folder) continue;
    if (!corvane::DownloadUtils::isContainedRelativePath(file.path)) {
      throw ModelManagerError::downloadFailed("The model hub listed an unsafe path: " + file.path);
    }
    folders.insert(*folder);
    files.push_back(file);
  }
  if (folders.empty()) {
    throw ModelManagerError::downloadFailed("No Whisper model matches " + variant);
  }
  if (folders.size() > 1) {
    throw ModelManagerError::downloadFailed("Several Whisper models match " + variant);
  }

  const fs::path snapshot = downloadBase / "models" / repoId;
  std::int64_t totalBytes = 0;
  for (const auto& file : files) totalBytes += std::max<std::int64_t>(file.size, 0);
  std::int64_t doneBytes = 0;
  auto report = [&](std::int64_t bytes) {
    if (progress && totalBytes > 0) {
      progress(std::min(1.0, static_cast<double>(bytes) / static_cast<double>(totalBytes)));
    }
  };

  const corvane::DownloadConfig config = corvane::DownloadConfig::defaultConfig();
  for (const auto& file : files) {
    const fs::path destination = snapshot / file.path;
    std::error_code error;
    if (fs::exists(destination, error)) {
      doneBytes += std::max<std::int64_t>(file.size, 0);
      report(doneBytes);
      continue;
    }
    fs::create_directories(destination.parent_path());
    if (file.size == 0) {
      std::ofstream(destination, std::ios::binary);
      continue;
    }
    const std::string url = corvane::DownloadUtils::hubFileURL(repoId, hubRevision, file.path);
    const auto request = corvane::DownloadUtils::authorizedRequest(url, config.timeout);
    const std::int64_t before = doneBytes;
    const corvane::ByteProgress onBytes = [&](std::int64_t written, std::int64_t) {
      report(before + written);
    };
    const fs::path finished = corvane::DownloadUtils::withRetry(
        file.path, 4, 1.0, corvane::DownloadUtils::logger(),
        [&](int attempt) {
          return corvane::DownloadUtils::resumableDownload(
              attempt, file.path, request, corvane::DownloadUtils::partialPath(destination),
              corvane::DownloadUtils::sidecarPath(destination), file.size, config, session, onBytes,
              file.contentID, context);
        },
        context);
    fs::rename(finished, destination);
    doneBytes += file.size;
    report(doneBytes);
  }
  return snapshot / *folders.begin();
}

void loadWhisperTokenizer(ModelVariant variant, const fs::path& modelFolder,
                          const corvane::TransferContext& context) {
  const std::string repoId = "openai/whisper-" + std::string(description(variant));
  const fs::path target = modelFolder / tokenizerSubPath(variant);
  fs::create_directories(target);
  for (const char* name : {"tokenizer.json", "tokenizer_config.json"}) {
    const std::string url = corvane::DownloadUtils::hubFileURL(repoId, hubRevision, name);
    const std::string body = corvane::DownloadUtils::fetchFile(url, name, 1, 1.0, context);
    platform::files::writeFileAtomically(target / name, body);
  }
}

}  // namespace sayl
