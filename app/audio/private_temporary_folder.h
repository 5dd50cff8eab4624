#pragma once

#include <filesystem>

namespace sayl {

// The per-user private folder for recordings and other temporary audio: "sayl" inside
// $XDG_RUNTIME_DIR, or "sayl/tmp" inside $XDG_CACHE_HOME (~/.cache) where there is no runtime
// folder. Created with mode 0700 when missing; an existing folder that is not the user's own is
// refused and one with a wider mode is narrowed to 0700. Throws platform::files::FileError when
// no such folder can be had.
std::filesystem::path privateTemporaryFolder();

}  // namespace sayl
