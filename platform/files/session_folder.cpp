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

}  // namespace

SessionFolderChoice chooseSessionFolder() {
  SessionFolderChoice choice;
  const auto take = [&choice](const std::filesystem::path& folder, auto check) {
    try {
      check();
      choice.folder = folder;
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
    const std::filesystem::path folder = withoutTrailingDots(*runtime) / "sayl";
    const bool taken = take(folder, [&] {
      if (!runtime->is_absolute()) {
        throw FileError(FileErrorKind::io,
                        "Cannot use the folder " + runtime->string() + ": not an absolute path");
      }
      requireUnsharedFolder(*runtime);
      requirePrivateFolder(folder);
    });
    if (taken) return choice;
  }

  const auto temporary = environmentPath("TMPDIR");
  const std::filesystem::path shared =
      (temporary && temporary->is_absolute() ? withoutTrailingDots(*temporary)
                                             : std::filesystem::path("/tmp")) /
      ("sayl-" + std::to_string(::geteuid()));
  take(shared, [&] { requirePrivateFolder(shared); });
  return choice;
}

}  // namespace platform::files
