#pragma once

#include <filesystem>
#include <vector>

#include "app/recording/recent_dictation_details.h"

namespace platform::store {
class UserDefaults;
}

namespace sayl {

// The recent dictations kept for diagnosis: a copy of each recording with a JSON sidecar of its
// facts, side by side in one folder, of which only the ten most recently saved stay. Plain file
// operations on the main thread; every file error is absorbed (an operation ends quietly, a
// listing falls back to what it can read).
struct RecentDictations {
  static constexpr std::size_t keptCount = 10;

  struct Item {
    std::filesystem::path url;
    // When the recording was saved here; the oldest time there is when it cannot be read.
    std::filesystem::file_time_type date;
    // The empty details when the sidecar is missing or unreadable.
    RecentDictationDetails details;

    friend bool operator==(const Item&, const Item&) = default;
  };

  // "Diagnostics/Recent" inside the application's data folder.
  static std::filesystem::path folderURL(const std::filesystem::path& applicationSupport);
  // The folder of this process: under a test run "sayl-tests/Diagnostics/Recent" inside the
  // private temporary folder instead. Not created here.
  static std::filesystem::path folderURL();

  // Whether the user keeps recent dictations ("keepRecentDictations"); never under a test run.
  static bool isEnabled(const platform::store::UserDefaults& defaults);

  // Copies the recording into the folder (replacing a copy of the same name), stamps it now,
  // writes its sidecar and prunes the folder to the ten newest.
  static void save(const std::filesystem::path& recording, const RecentDictationDetails& details,
                   const std::filesystem::path& folder);
  // Writes or replaces the sidecar of a kept recording.
  static void writeDetails(const RecentDictationDetails& details,
                           const std::filesystem::path& recording);
  // The ".wav" recordings of the folder, newest first; empty when it cannot be read, and those
  // read so far when a read fails part way (logged). Never throws.
  static std::vector<Item> list(const std::filesystem::path& folder);
  static Item loadItem(const std::filesystem::path& recording);
  // Deletes every listed recording with its sidecar; other files stay.
  static void deleteAll(const std::filesystem::path& folder);
};

}  // namespace sayl
