#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform::files {

// What the system adds to the name of a program file that is gone from its folder, where
// /proc/<pid>/exe names it.
inline constexpr std::string_view kDeletedProgramMark = " (deleted)";

// The program this process runs, by the name it was started under, also once a new file took
// that name (a package upgrade); empty when the system cannot tell.
std::filesystem::path runningExecutable();

// Where an install under the prefix whose "bin" folder holds `executable` keeps Sayl's data (the
// install rules' data folder, "share/sayl" by default), whether or not it is there.
std::filesystem::path dataFolderBeside(const std::filesystem::path& executable);

// The data folder of an installed program (dataFolderBeside()), when it is there.
std::optional<std::filesystem::path> installedDataFolder(const std::filesystem::path& executable);

// The file the build places beside the program of a build folder, naming the resources folder of
// the source tree that build was made from. An installed program has none, so nothing of the
// build machine's tree is ever compiled into it.
inline constexpr std::string_view kBuildTreeResourcesFile = "build-tree-resources";

// How the copy of Sayl that runs came onto this machine: what brings its updates, and where it
// reads its resources from.
enum class InstallationKind {
  // Installed by the system's package manager, whose database lists its data folder.
  package,
  // Installed into a prefix some other way: `make install`, or a copy of such an install.
  installedCopy,
  // The program of a build folder.
  buildTree,
  // A program file away from any install or build.
  unplaced,
};

struct Installation {
  InstallationKind kind = InstallationKind::unplaced;
  // The installed data folder; for a build tree the source tree's resources folder; for an
  // unplaced program the folder an install would have (missing, so each resource says so).
  std::filesystem::path dataFolder;

  friend bool operator==(const Installation&, const Installation&) = default;
};

// The installation `executable` belongs to. `systemRoot` is the root of the file system whose
// package database is read (the machine's own but in tests).
Installation installationOf(const std::filesystem::path& executable,
                            const std::filesystem::path& systemRoot = "/");

// This process's, found on the first call.
const Installation& runningInstallation();

}  // namespace platform::files
