#include "platform/files/session_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "platform/files/atomic_file.h"
#include "platform/files/file_descriptor.h"
#include "platform/files/private_files.h"

namespace platform::files {
namespace {

std::optional<std::filesystem::path> environmentPath(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::filesystem::path(value);
}

// The user's cache, in the user's own home. A home may be shared between machines: the lock
// there is kept by the file system for all of them, so another machine's launch finds it held
// and does not run beside it.
std::filesystem::path cacheFolder() {
  std::optional<std::filesystem::path> cache = environmentPath("XDG_CACHE_HOME");
  if (!cache || !cache->is_absolute()) {
    const std::optional<std::filesystem::path> home = environmentPath("HOME");
    if (!home) {
      throw FileError(FileErrorKind::io,
                      "Cannot use the private folder ~/.cache/sayl/tmp: no home folder");
    }
    cache = *home / ".cache";
  }
  return *cache / "sayl" / "tmp";
}

// One place the session's folder may be: `folder`, once `checkAbove` (which throws FileError)
// found what it is made in to be the user's alone to change, making the folders above it that
// are the user's to make when `make` says so.
struct Candidate {
  std::filesystem::path folder;
  std::function<void(bool make)> checkAbove;
};

// In the order every launch tries them.
std::vector<Candidate> candidates() {
  std::vector<Candidate> found;
  // A runtime folder that is not the user's own (another user's, kept by su), or one others may
  // write in, could have ours renamed away and replaced under it: it is passed over, never
  // narrowed, since other programs share it on purpose.
  if (const auto runtime = environmentPath("XDG_RUNTIME_DIR")) {
    if (!runtime->is_absolute()) {
      found.push_back({*runtime / "sayl", [runtime](bool) {
                         throw FileError(FileErrorKind::io, "Cannot use the folder " +
                                                                runtime->string() +
                                                                ": not an absolute path");
                       }});
    } else {
      const std::filesystem::path folder = withoutTrailingDots(*runtime);
      found.push_back({folder / "sayl", [folder](bool) {
                         requireUnsharedFolder(folder);
                         requireFoldersAboveUnshared(folder);
                       }});
    }
  }

  const auto temporary = environmentPath("TMPDIR");
  const std::filesystem::path shared = temporary && temporary->is_absolute()
                                           ? withoutTrailingDots(*temporary)
                                           : std::filesystem::path("/tmp");
  const std::filesystem::path ours = shared / ("sayl-" + std::to_string(::geteuid()));
  found.push_back({ours, [ours](bool) { requireFoldersAboveUnshared(ours); }});

  try {
    const std::filesystem::path cache = cacheFolder();
    found.push_back({cache, [cache](bool make) {
                       requireFoldersAboveUnshared(cache.parent_path());
                       if (make) createPrivateFolders(cache.parent_path());
                       requireUnsharedFolder(cache.parent_path());
                     }});
  } catch (const FileError& refusal) {
    const std::string why = refusal.what();
    found.push_back({{}, [why](bool) { throw FileError(FileErrorKind::io, why); }});
  }
  return found;
}

// Whether a file can be written in `folder`: one that cannot (read-only, full) holds neither the
// lock nor a recording. Throws FileError. The trial file has no name, or one only this call
// uses, and is gone after.
void requireWritable(const std::filesystem::path& folder) {
  int descriptor = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (descriptor < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::string named = (folder / ".sayl-trial-XXXXXX").string();
    descriptor = ::mkostemp(named.data(), O_CLOEXEC);
    const int error = errno;
    if (descriptor >= 0) ::unlink(named.c_str());
    errno = error;
  }
  const FileDescriptor trial(descriptor);
  if (trial.get() < 0 || ::write(trial.get(), "\n", 1) != 1) {
    throw FileError(FileErrorKind::io, "Cannot use the private folder " + folder.string() + ": " +
                                           std::strerror(errno));
  }
}

}  // namespace

SessionFolderChoice chooseSessionFolder() {
  SessionFolderChoice choice;
  for (const Candidate& candidate : candidates()) {
    if (choice.folder) {
      // Only looked at, nothing made: an earlier launch may have found it when the ones before
      // it would not do.
      std::error_code error;
      if (candidate.folder.empty() || !std::filesystem::exists(candidate.folder, error)) continue;
      try {
        candidate.checkAbove(false);
        requirePrivateFolder(candidate.folder);
        choice.others.push_back(candidate.folder);
      } catch (const FileError&) {
        // Not ours alone, so no launch of ours took its lock.
      }
      continue;
    }
    try {
      candidate.checkAbove(true);
      requirePrivateFolder(candidate.folder);
    } catch (const FileError& refusal) {
      choice.refusals.emplace_back(refusal.what());
      continue;
    }
    try {
      requireWritable(candidate.folder);
      choice.folder = candidate.folder;
    } catch (const FileError& refusal) {
      // A launch that found it writable may still hold its lock there.
      choice.refusals.emplace_back(refusal.what());
      choice.others.push_back(candidate.folder);
    }
  }
  return choice;
}

}  // namespace platform::files
