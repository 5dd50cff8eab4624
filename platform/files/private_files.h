#pragma once

#include <filesystem>
#include <system_error>

namespace platform::files {

// Makes `folder` and every missing folder above it with mode 0700, the rule for folders a program
// creates in the user's own data; folders that already exist keep their mode. Whichever part of
// the application makes a folder first, nobody else may list what any part puts there. Throws
// FileError with the folder and the system's reason.
void createPrivateFolders(const std::filesystem::path& folder);
// The same, telling the system's reason in `error` instead.
void createPrivateFolders(const std::filesystem::path& folder, std::error_code& error);

// createPrivateFolders, then takes the group's and others' access away from `folder` itself
// when it is this user's (made wider by an earlier version, or by a tool), for folders that hold
// the user's words. Throws FileError.
void makePrivateFolder(const std::filesystem::path& folder);

// Makes `folder` (its missing parents keep the default mode) and checks that it is a folder of
// this user's own, reached without a link, with no access for anyone else: the rule for a folder
// at a name others can guess (the runtime folder, the temporary folder), which another user may
// have made first. One of the user's own with a wider mode is narrowed to 0700. Throws FileError
// "Cannot use the private folder <folder>: <why>" (not a folder, owned by another user, the
// system's reason).
void requirePrivateFolder(const std::filesystem::path& folder);

// Takes the group's and others' access away from the regular file `file`; a symbolic link is not
// followed. Answers false when there is no such file or it cannot be changed.
bool makeFilePrivate(const std::filesystem::path& file);

}  // namespace platform::files
