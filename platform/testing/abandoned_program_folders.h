#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace platform::testing {

// A test program's own temporary folder is named after the process that made it,
// "sayl-test-program-<pid>-<start time>-XXXXXX" (the start in clock ticks since boot, as the
// kernel counts it), and that process holds a lock on it for as long as it runs. A program that
// SIGKILL ended cannot remove its folder; the next test program to start removes it for it.

// The folder-name prefix of this process, for a TemporaryFolder.
std::string programFolderPrefix();

// When the process `pid` started, in clock ticks since boot; nullopt when there is none.
std::optional<unsigned long long> processStartTime(pid_t pid);

// Removes the folders in `parent` whose program is gone: no process of that pid started at that
// time (a pid used again by another process does not keep a folder), and no process holds the
// folder's lock (a program whose pid this process cannot see, in another pid namespace, does).
// Folders of other users, links and names of another form are left alone.
void sweepAbandonedProgramFolders(const std::filesystem::path& parent);

// Takes the lock that keeps `folder` from being swept while this process runs; the descriptor
// that holds it, closed by the caller when the folder goes.
int holdProgramFolder(const std::filesystem::path& folder);

}  // namespace platform::testing
