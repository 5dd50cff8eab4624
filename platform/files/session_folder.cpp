#include "platform/files/session_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/files/atomic_file.h"
#include "platform/files/private_files.h"

namespace platform::files {
namespace {

std::optional<std::filesystem::path> environmentPath(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::filesystem::path(value);
}

// The user's cache, in the user's own home. A home may be shared between machines: the lock
// there names its machine, so another machine's launch finds it held and does not run beside it.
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

}  // namespace

SessionFolderChoice chooseSessionFolder() {
  SessionFolderChoice choice;
  // `check` makes and checks a folder, and answers it.
  const auto take = [&choice](auto check) {
    try {
      choice.folder = check();
      return true;
    } catch (const FileError& refusal) {
      choice.refusals.emplace_back(refusal.what());
      return false;
    }
  };

  // A runtime folder that is not the user's own (another user's, kept by su), or one others may
  // write in, could have ours renamed away and replaced under it: it is passed over, never
  // narrowed, since other programs share it on purpose.
  if (const auto runtime = environmentPath("XDG_RUNTIME_DIR")) {
    const bool taken = take([&] {
      if (!runtime->is_absolute()) {
        throw FileError(FileErrorKind::io,
                        "Cannot use the folder " + runtime->string() + ": not an absolute path");
      }
      const std::filesystem::path folder = withoutTrailingDots(*runtime) / "sayl";
      requireUnsharedFolder(*runtime);
      requirePrivateFolder(folder);
      return folder;
    });
    if (taken) return choice;
  }

  const bool taken = take([] {
    const auto temporary = environmentPath("TMPDIR");
    const std::filesystem::path folder =
        (temporary && temporary->is_absolute() ? withoutTrailingDots(*temporary)
                                               : std::filesystem::path("/tmp")) /
        ("sayl-" + std::to_string(::geteuid()));
    requirePrivateFolder(folder);
    return folder;
  });
  if (taken) return choice;

  take([] {
    const std::filesystem::path folder = cacheFolder();
    createPrivateFolders(folder.parent_path());
    requireUnsharedFolder(folder.parent_path());
    requirePrivateFolder(folder);
    return folder;
  });
  return choice;
}

}  // namespace platform::files
