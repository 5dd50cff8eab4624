#pragma once

#include <filesystem>
#include <optional>

namespace platform::files {

// The program this process runs, by the name it was started under, also once a new file took
// that name (a package upgrade); empty when the system cannot tell.
std::filesystem::path runningExecutable();

// The data folder of an installed program: "share/sayl" under the prefix whose "bin" folder
// holds `executable`, when it is there. A program of the build tree has none and reads its
// resources from the source tree instead.
std::optional<std::filesystem::path> installedDataFolder(const std::filesystem::path& executable);

}  // namespace platform::files
