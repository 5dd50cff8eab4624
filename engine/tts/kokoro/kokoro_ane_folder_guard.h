#pragma once

#include <filesystem>
#include <memory>
#include <mutex>

namespace corvane {

// Exclusive use of one Kokoro repository folder, against other threads of this process (a
// mutex per folder) and other processes (a lock file beside the folder). English, Spanish and
// French share one folder, so their stores would otherwise migrate and download it at once.
class KokoroAneFolderGuard {
 public:
  explicit KokoroAneFolderGuard(const std::filesystem::path& folder);
  ~KokoroAneFolderGuard();
  KokoroAneFolderGuard(const KokoroAneFolderGuard&) = delete;
  KokoroAneFolderGuard& operator=(const KokoroAneFolderGuard&) = delete;

 private:
  std::shared_ptr<std::mutex> mutex_;
  std::unique_lock<std::mutex> held_;
  int lockFile_ = -1;
};

}  // namespace corvane
