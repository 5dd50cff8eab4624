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

// `folder` without the "/" and "/." it may end in. The system resolves such a name through a
// link at its last real component, so that component is what the checks below look at.
std::filesystem::path withoutTrailingDots(const std::filesystem::path& folder);

// Checks that `folder`, which must exist, is a folder of this user's own, reached without a link,
// in which nobody else may make, rename or remove anything: the rule for a folder that holds one
// of ours but is not ours to set (the runtime folder). Changes nothing. Throws FileError "Cannot
// use the folder <folder>: <why>" (not a folder, owned by another user, open to other users with
// its mode, the system's reason).
void requireUnsharedFolder(const std::filesystem::path& folder);

// Checks every folder above `folder`, as named and as the system resolves it, up to "/": each
// must be the user's or root's, and one that others may write in must be sticky, so that nobody
// else can rename away, or put something in place of, what the user keeps below. The folders
// that do not exist yet are the user's to make and are passed over. Changes nothing. Throws
// FileError "Cannot use the folder <above>: <why>" (owned by another user, open to other users
// with its mode, not a folder, the system's reason).
void requireFoldersAboveUnshared(const std::filesystem::path& folder);

// Makes `folder` with mode 0700 when it is missing (its parent must exist), and checks that it is
// a folder of this user's own, reached without a link, with no access for anyone else: the rule
// for a folder at a name others can guess (in the runtime folder, in the temporary folder), which
// another user or program may have made first. A folder that was already there is never changed:
// one with a wider mode is refused, as is another user's. Throws FileError "Cannot use the
// private folder <folder>: <why>".
void requirePrivateFolder(const std::filesystem::path& folder);

// Takes the group's and others' access away from the regular file `file`; a symbolic link is not
// followed. Answers false when there is no such file or it cannot be changed.
bool makeFilePrivate(const std::filesystem::path& file);

}  // namespace platform::files
