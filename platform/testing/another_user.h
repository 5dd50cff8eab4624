#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace platform::testing {

// Another local user, for tests of what Sayl does with files and folders that user made first:
// "nobody", which every Debian system has, so no account is made or left behind.
inline constexpr uid_t kAnotherUser = 65534;

// Only root can give a file away; tests that need another user's files skip without it.
inline bool canActAsAnotherUser() { return ::geteuid() == 0; }

// Makes `folder` as another user would have made it: theirs, with mode 0700.
inline void makeAnotherUsersFolder(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  if (::chown(folder.c_str(), kAnotherUser, kAnotherUser) != 0) {
    throw std::filesystem::filesystem_error("Could not give the folder to another user", folder,
                                            std::error_code(errno, std::system_category()));
  }
}

}  // namespace platform::testing
