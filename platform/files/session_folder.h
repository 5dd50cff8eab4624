#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform::files {

// Where one session of Sayl keeps what is its own alone (the instance lock and socket, the
// recordings), and why the folders passed over were not taken.
struct SessionFolderChoice {
  std::optional<std::filesystem::path> folder;
  // The other places that are the user's alone and already there, where an earlier launch, which
  // found the places before them unusable then, may hold the lock.
  std::vector<std::filesystem::path> others;
  // The FileError texts of the folders tried before `folder`, or of all of them when there is
  // none, in the order tried.
  std::vector<std::string> refusals;
};

// "sayl" in $XDG_RUNTIME_DIR when that is a folder of the user's own in which nobody else may
// write; else "sayl-<uid>" in the temporary folder ($TMPDIR when it is an absolute path, else
// /tmp); else "sayl/tmp" in the user's cache ($XDG_CACHE_HOME when it is an absolute path, else
// ~/.cache), for a session in which another user took the temporary folder's name first. Each is
// made with mode 0700 when missing and taken only as the user's own with no access for anyone
// else (requirePrivateFolder), in folders nobody else can change (requireFoldersAboveUnshared),
// and only where a file can be written; no folder that was there is changed. Every launch in the
// same environment tries them in the same order.
SessionFolderChoice chooseSessionFolder();

}  // namespace platform::files
