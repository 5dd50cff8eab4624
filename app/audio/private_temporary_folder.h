#pragma once

#include <filesystem>

namespace sayl {

// The per-user private folder for recordings and other temporary audio: the session's own folder,
// where the instance lock is (platform::files::chooseSessionFolder: "sayl" in the runtime folder,
// else "sayl-<uid>" in the temporary folder, else "sayl/tmp" in $XDG_CACHE_HOME, ~/.cache).
// Made with mode 0700 when missing; a folder that was there and is not the user's own with no
// access for anyone else is passed over, never changed. Throws platform::files::FileError,
// saying what was tried and why each was refused, when no such folder can be had.
std::filesystem::path privateTemporaryFolder();

}  // namespace sayl
