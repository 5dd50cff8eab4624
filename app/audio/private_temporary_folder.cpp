#include "app/audio/private_temporary_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/files/atomic_file.h"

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

// Makes `folder` (and missing parents, which keep the default mode) and checks that it is a
// folder of ours with no access for anyone else.
fs::path ensurePrivate(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder.parent_path(), error);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) fail(folder, std::strerror(errno));
  struct stat info {};
  // lstat: a symbolic link planted in our place is not followed.
  if (::lstat(folder.c_str(), &info) != 0) fail(folder, std::strerror(errno));
  if (!S_ISDIR(info.st_mode)) fail(folder, "not a folder");
  if (info.st_uid != ::geteuid()) fail(folder, "owned by another user");
  if ((info.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
    fail(folder, std::strerror(errno));
  return folder;
}

}  // namespace

fs::path privateTemporaryFolder() {
  const std::string runtime = environment("XDG_RUNTIME_DIR");
  if (!runtime.empty() && fs::path(runtime).is_absolute() && fs::is_directory(runtime))
    return ensurePrivate(fs::path(runtime) / "sayl");
  std::string cache = environment("XDG_CACHE_HOME");
  if (cache.empty() || !fs::path(cache).is_absolute()) {
    const std::string home = environment("HOME");
    if (home.empty()) fail("~/.cache/sayl/tmp", "no home folder");
    cache = (fs::path(home) / ".cache").string();
  }
  ensurePrivate(fs::path(cache) / "sayl");
  return ensurePrivate(fs::path(cache) / "sayl" / "tmp");
}

}  // namespace sayl
