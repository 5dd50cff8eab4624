#include "engine/tts/kokoro/kokoro_ane_folder_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>
#include <system_error>

namespace corvane {
namespace {

namespace fs = std::filesystem;

std::shared_ptr<std::mutex> kokoroFolderMutex(const fs::path& folder) {
  static std::mutex tableMutex;
  static std::map<std::string, std::shared_ptr<std::mutex>> table;
  const std::lock_guard lock(tableMutex);
  auto& entry = table[fs::absolute(folder).lexically_normal().string()];
  if (!entry) entry = std::make_shared<std::mutex>();
  return entry;
}

}  // namespace

KokoroAneFolderGuard::KokoroAneFolderGuard(const fs::path& folder)
    : mutex_(kokoroFolderMutex(folder)), held_(*mutex_) {
  const fs::path parent = folder.parent_path();
  fs::create_directories(parent);
  const fs::path lockPath = parent / ("." + folder.filename().string() + ".lock");
  lockFile_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFile_ < 0) {
    throw fs::filesystem_error("Cannot open the folder lock", lockPath,
                               std::error_code(errno, std::generic_category()));
  }
  while (::flock(lockFile_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    const int error = errno;
    ::close(lockFile_);
    throw fs::filesystem_error("Cannot lock the folder", lockPath,
                               std::error_code(error, std::generic_category()));
  }
}

KokoroAneFolderGuard::~KokoroAneFolderGuard() {
  // Closing the descriptor releases the lock.
  if (lockFile_ >= 0) ::close(lockFile_);
}

}  // namespace corvane
