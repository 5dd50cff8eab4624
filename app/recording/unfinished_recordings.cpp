#include "app/recording/unfinished_recordings.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>

#include "app/recording/recording_controller_log.h"
#include "app/recording/wav_header_repair.h"
#include "platform/audio/audio_error.h"
#include "platform/audio/audio_file.h"
#include "platform/files/private_files.h"
#include "platform/log/logger.h"

namespace sayl {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTemporaryRecordingPrefix = "sayl-recording-";

// Recordings hold the user's voice: nobody else may list or read them.
constexpr fs::perms kPrivateFolder = fs::perms::owner_all;
constexpr fs::perms kPrivateFile = fs::perms::owner_read | fs::perms::owner_write;

fs::file_time_type modificationDate(const fs::directory_entry& entry) {
  std::error_code error;
  const auto date = entry.last_write_time(error);
  return error ? fs::file_time_type::min() : date;
}

void removeIgnoringErrors(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

struct Candidate {
  fs::path path;
  fs::file_time_type date;
};

void sortNewestFirst(std::vector<Candidate>& candidates) {
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.date > b.date; });
}

// The entries of `folder` that `accept` takes, with their dates; none when it cannot be listed.
template <typename Accept>
std::optional<std::vector<Candidate>> listFolder(const fs::path& folder, Accept accept) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return std::nullopt;
  std::vector<Candidate> found;
  for (const auto& entry : entries) {
    if (accept(entry.path())) found.push_back({entry.path(), modificationDate(entry)});
  }
  return found;
}

// Repaired and long enough to keep; otherwise deleted.
bool repairOrDelete(const fs::path& recording) {
  const auto dataBytes = repairWavHeader(recording);
  if (!dataBytes || *dataBytes < UnfinishedRecordings::minimumDataBytes) {
    removeIgnoringErrors(recording);
    return false;
  }
  return true;
}

// A rename, or a copy and delete when the two folders lie on different file systems (the
// temporary folder may be in memory). The recording stays where it was when this fails.
bool moveFile(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::rename(from, to, error);
  if (!error) return true;
  if (error != std::errc::cross_device_link) return false;
  fs::copy_file(from, to, error);
  if (error) {
    removeIgnoringErrors(to);
    return false;
  }
  removeIgnoringErrors(from);
  return true;
}

bool isProcessId(const std::string& name) {
  return !name.empty() &&
         std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

fs::path UnfinishedRecordings::folderURL(const fs::path& applicationSupport) {
  return applicationSupport / "Diagnostics" / "Unfinished";
}

std::optional<fs::path> UnfinishedRecordings::keep(const fs::path& recording,
                                                   const fs::path& folder) {
  if (!repairOrDelete(recording)) return std::nullopt;
  auto kept = moveIntoFolder(recording, folder, fs::file_time_type::clock::now());
  prune(folder);
  return kept;
}

std::vector<UnfinishedRecordings::Item> UnfinishedRecordings::list(const fs::path& folder) {
  auto found = listFolder(folder, [](const fs::path& path) { return path.extension() == ".wav"; });
  if (!found) return {};
  sortNewestFirst(*found);
  std::vector<Item> items;
  items.reserve(found->size());
  for (auto& candidate : *found) items.push_back({std::move(candidate.path), candidate.date});
  return items;
}

void UnfinishedRecordings::deleteRecording(const fs::path& recording) {
  removeIgnoringErrors(recording);
  removeIgnoringErrors(fs::path(recording).replace_extension("txt"));
}

std::optional<double> UnfinishedRecordings::audioDuration(const fs::path& recording) {
  // Through the reader, which opens nothing but a regular file and waits on no pipe put there.
  try {
    const platform::audio::AudioFileReader file(recording);
    return static_cast<double>(file.lengthInFrames()) / file.processingFormat()->sampleRate;
  } catch (const platform::audio::AudioError&) {
    return std::nullopt;
  }
}

std::optional<fs::path> UnfinishedRecordings::moveIntoFolder(const fs::path& recording,
                                                             const fs::path& folder,
                                                             fs::file_time_type date) {
  std::error_code ignored;
  platform::files::createPrivateFolders(folder, ignored);
  fs::permissions(folder, kPrivateFolder, fs::perm_options::replace, ignored);
  // Linux has no backup-exclusion flag for a folder; backup tools follow their own rules.

  const fs::path destination = folder / recording.filename();
  removeIgnoringErrors(destination);
  if (!moveFile(recording, destination)) return std::nullopt;

  fs::permissions(destination, kPrivateFile, fs::perm_options::replace, ignored);
  fs::last_write_time(destination, date, ignored);
  return destination;
}

void UnfinishedRecordings::prune(const fs::path& folder) {
  const auto items = list(folder);
  for (std::size_t index = maximumKept; index < items.size(); ++index)
    deleteRecording(items[index].url);
}

void collectUnfinishedRecordings(const fs::path& temporaryFolder,
                                 const fs::path& unfinishedFolder) {
  auto candidates = listFolder(temporaryFolder, [](const fs::path& path) {
    return path.extension() == ".wav" &&
           path.filename().string().starts_with(kTemporaryRecordingPrefix);
  });
  if (!candidates) return;
  sortNewestFirst(*candidates);

  const auto& log = recordingControllerLog();
  const std::string destination = unfinishedFolder.string();
  std::size_t kept = 0;
  for (const auto& candidate : *candidates) {
    const std::string name = candidate.path.filename().string();
    if (kept == UnfinishedRecordings::maximumKept) {
      removeIgnoringErrors(candidate.path);
      log.notice("Deleted leftover recording %{public}s: only the five newest are kept", name);
      continue;
    }
    if (!repairOrDelete(candidate.path)) {
      log.notice("Deleted leftover recording %{public}s: unreadable or under a second", name);
      continue;
    }
    if (UnfinishedRecordings::moveIntoFolder(candidate.path, unfinishedFolder, candidate.date)) {
      ++kept;
      log.notice("Salvaged leftover recording %{public}s into %{public}s", name, destination);
    } else {
      log.error(
          "Could not move leftover recording %{public}s into %{public}s; it stays in "
          "%{public}s",
          name, destination, temporaryFolder.string());
    }
  }
  UnfinishedRecordings::prune(unfinishedFolder);
}

bool isAnotherInstanceRunning() {
  std::error_code error;
  const fs::path ownExecutable = fs::read_symlink("/proc/self/exe", error);
  if (error) return false;
  const std::string ownPid = std::to_string(::getpid());

  fs::directory_iterator processes("/proc", error);
  if (error) return false;
  for (const auto& process : processes) {
    const std::string name = process.path().filename().string();
    if (!isProcessId(name) || name == ownPid) continue;
    std::error_code unreadable;
    // Processes of other users, and ones that just ended, are not readable: not ours either way.
    const fs::path executable = fs::read_symlink(process.path() / "exe", unreadable);
    if (!unreadable && executable == ownExecutable) return true;
  }
  return false;
}

}  // namespace sayl
