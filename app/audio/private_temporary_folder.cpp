#include "app/audio/private_temporary_folder.h"

#include <cstdlib>
#include <string>

#include "platform/files/atomic_file.h"
#include "platform/files/private_files.h"
#include "platform/files/session_folder.h"

namespace sayl {
namespace {

namespace fs = std::filesystem;
using platform::files::FileError;
using platform::files::FileErrorKind;

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// The user's cache, in the user's own home: a last resort the lock has no use for, as a home
// may be shared between machines, but where recordings are as private as anywhere.
fs::path cacheFolder() {
  std::string cache = environment("XDG_CACHE_HOME");
  if (cache.empty() || !fs::path(cache).is_absolute()) {
    const std::string home = environment("HOME");
    if (home.empty()) {
      throw FileError(FileErrorKind::io,
                      "Cannot use the private folder ~/.cache/sayl/tmp: no home folder");
    }
    cache = (fs::path(home) / ".cache").string();
  }
  const fs::path folder = fs::path(cache) / "sayl" / "tmp";
  platform::files::createPrivateFolders(folder.parent_path());
  platform::files::requireUnsharedFolder(folder.parent_path());
  platform::files::requirePrivateFolder(folder);
  return folder;
}

}  // namespace

fs::path privateTemporaryFolder() {
  platform::files::SessionFolderChoice choice = platform::files::chooseSessionFolder();
  if (choice.folder) return *choice.folder;
  try {
    return cacheFolder();
  } catch (const FileError& refusal) {
    choice.refusals.emplace_back(refusal.what());
  }
  std::string reasons;
  for (const std::string& refusal : choice.refusals) {
    reasons += (reasons.empty() ? "" : "; ") + refusal;
  }
  throw FileError(FileErrorKind::io, "No private folder for the recordings: " + reasons);
}

}  // namespace sayl
