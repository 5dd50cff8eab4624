#include "app/audio/private_temporary_folder.h"

#include <cstdlib>
#include <string>

#include "platform/files/atomic_file.h"
#include "platform/files/private_files.h"

namespace sayl {
namespace {

namespace fs = std::filesystem;
using platform::files::FileError;
using platform::files::FileErrorKind;

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

[[noreturn]] void fail(const fs::path& folder, const std::string& reason) {
  throw FileError(FileErrorKind::io,
                  "Cannot use the private folder " + folder.string() + ": " + reason);
}

}  // namespace

fs::path privateTemporaryFolder() {
  const std::string runtime = environment("XDG_RUNTIME_DIR");
  if (!runtime.empty() && fs::path(runtime).is_absolute() && fs::is_directory(runtime)) {
    const fs::path folder = fs::path(runtime) / "sayl";
    platform::files::requirePrivateFolder(folder);
    return folder;
  }
  std::string cache = environment("XDG_CACHE_HOME");
  if (cache.empty() || !fs::path(cache).is_absolute()) {
    const std::string home = environment("HOME");
    if (home.empty()) fail("~/.cache/sayl/tmp", "no home folder");
    cache = (fs::path(home) / ".cache").string();
  }
  const fs::path folder = fs::path(cache) / "sayl" / "tmp";
  platform::files::requirePrivateFolder(folder.parent_path());
  platform::files::requirePrivateFolder(folder);
  return folder;
}

}  // namespace sayl
