#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace sayl {

// The Unfinished folder: recordings whose dictation could not be finished, kept so that they can
// be transcribed later or deleted by the user. Each is repaired before it is kept, recordings of
// under a second are dropped, and only the five newest stay. The folder and its recordings are
// private to the user (0700, files 0600).
//
// Stateless and synchronous; any thread. File errors are never thrown: the operations answer
// none or leave things as they were.
class UnfinishedRecordings {
 public:
  struct Item {
    std::filesystem::path url;
    // When the recording was kept (salvaged ones: last written); the distant past when unknown.
    std::filesystem::file_time_type date;

    friend bool operator==(const Item&, const Item&) = default;
  };

  // One second of 16 kHz mono 32-bit float audio: shorter recordings are not worth keeping.
  static constexpr std::uintmax_t minimumDataBytes = 64000;
  static constexpr std::size_t maximumKept = 5;

  // "Diagnostics/Unfinished" inside the application's data folder; not created here.
  static std::filesystem::path folderURL(const std::filesystem::path& applicationSupport);

  // Repairs the recording's header and moves it into `folder`, stamped now, then prunes the
  // folder. A recording that cannot be repaired or holds under a second of audio is deleted.
  // Answers the new location, or none (deleted, or the move failed and it stayed where it was).
  static std::optional<std::filesystem::path> keep(const std::filesystem::path& recording,
                                                   const std::filesystem::path& folder);

  // The ".wav" files of the folder, newest first; empty when it cannot be listed.
  static std::vector<Item> list(const std::filesystem::path& folder);

  // Removes the recording and its ".txt" note.
  static void deleteRecording(const std::filesystem::path& recording);

  // Frames divided by the sample rate; none when the file cannot be read as audio.
  static std::optional<double> audioDuration(const std::filesystem::path& recording);

  // Creates the folder, replaces a file of the same name there, moves the recording in and sets
  // its modification date to `date`. None when the move fails.
  static std::optional<std::filesystem::path> moveIntoFolder(const std::filesystem::path& recording,
                                                             const std::filesystem::path& folder,
                                                             std::filesystem::file_time_type date);

  // Deletes every recording after the five newest, with its note.
  static void prune(const std::filesystem::path& folder);
};

// At launch: moves the recordings an earlier process left in `temporaryFolder` ("sayl-recording-"
// names with the extension "wav") into the Unfinished folder, repaired and keeping their own
// dates; at most five, the newest; the rest, and those too short or broken, are deleted.
void collectUnfinishedRecordings(const std::filesystem::path& temporaryFolder,
                                 const std::filesystem::path& unfinishedFolder);

// Whether another process runs the same executable as this one; the launch salvage is skipped
// then, since that process may still be writing its recordings.
bool isAnotherInstanceRunning();

}  // namespace sayl
