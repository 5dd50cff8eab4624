#include "platform/files/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files/atomic_file.h"
#include "platform/files/file_descriptor.h"

namespace platform::files {
namespace {

[[noreturn]] void fail(const std::filesystem::path& folder, const std::error_code& error) {
  throw FileError(FileErrorKind::io,
                  "Could not make the private folder " + folder.string() + ": " + error.message());
}

std::error_code lastError() { return {errno, std::generic_category()}; }

// Why a folder could not be opened without following a link: a link, a file or a pipe in its
// place is simply not a folder.
std::string openFailure() {
  return errno == ELOOP || errno == ENOTDIR ? std::string("not a folder") : std::strerror(errno);
}

template <typename Refuse>
struct stat statusOf(int descriptor, const Refuse& refuse) {
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) refuse(std::strerror(errno));
  if (!S_ISDIR(info.st_mode)) refuse("not a folder");
  return info;
}

// "open to other users (mode 1777)", the mode in octal as ls and chmod write it.
std::string openToOthers(mode_t mode) {
  char digits[8] = {};
  const auto written = std::to_chars(digits, digits + sizeof digits, mode & 07777, 8);
  std::string octal(digits, written.ptr);
  octal.insert(0, octal.size() < 4 ? 4 - octal.size() : 0, '0');
  return "open to other users (mode " + octal + ")";
}

}  // namespace

void createPrivateFolders(const std::filesystem::path& folder, std::error_code& error) {
  error.clear();
  // The missing folders, innermost first; made outermost first.
  std::vector<std::filesystem::path> missing;
  for (std::filesystem::path at = folder; !at.empty(); at = at.parent_path()) {
    struct stat info {};
    if (::stat(at.c_str(), &info) == 0) break;
    if (errno != ENOENT) {
      error = lastError();
      return;
    }
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto made = missing.rbegin(); made != missing.rend(); ++made) {
    // Another process may make the same folder at the same moment; either made it 0700.
    if (::mkdir(made->c_str(), 0700) != 0 && errno != EEXIST) {
      error = lastError();
      return;
    }
  }
}

void createPrivateFolders(const std::filesystem::path& folder) {
  std::error_code error;
  createPrivateFolders(folder, error);
  if (error) fail(folder, error);
}

void makePrivateFolder(const std::filesystem::path& folder) {
  createPrivateFolders(folder);
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) fail(folder, lastError());
  if (!S_ISDIR(info.st_mode)) fail(folder, std::make_error_code(std::errc::not_a_directory));
  // Another user's folder is theirs to set; what the store can do in it is found on opening.
  if (info.st_uid != ::geteuid() || (info.st_mode & 0077) == 0) return;
  if (::chmod(folder.c_str(), info.st_mode & 0700) != 0) fail(folder, lastError());
}

std::filesystem::path withoutTrailingDots(const std::filesystem::path& folder) {
  std::string name = folder.native();
  for (;;) {
    if (name.size() > 1 && name.back() == '/') {
      name.pop_back();
    } else if (name.size() > 1 && name.ends_with("/.")) {
      name.resize(name.size() - 2);
      if (name.empty()) name = "/";
    } else {
      return name;
    }
  }
}

void requireUnsharedFolder(const std::filesystem::path& given) {
  const std::filesystem::path folder = withoutTrailingDots(given);
  const auto refuse = [&folder](const std::string& why) {
    throw FileError(FileErrorKind::io, "Cannot use the folder " + folder.string() + ": " + why);
  };
  // A path descriptor asks for no access to the folder, so another user's closed one is named
  // as theirs rather than as a refused open.
  const FileDescriptor opened(
      ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (opened.get() < 0) refuse(openFailure());
  const struct stat info = statusOf(opened.get(), refuse);
  if (info.st_uid != ::geteuid()) refuse("owned by another user");
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) refuse(openToOthers(info.st_mode));
}

namespace {

// The check of one folder above ours: the user's or root's, and sticky where others may write.
void requireSafeAbove(const std::filesystem::path& folder) {
  const auto refuse = [&folder](const std::string& why) {
    throw FileError(FileErrorKind::io, "Cannot use the folder " + folder.string() + ": " + why);
  };
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    if (errno == ENOENT) return;
    refuse(errno == ENOTDIR ? std::string("not a folder") : std::strerror(errno));
  }
  if (!S_ISDIR(info.st_mode)) refuse("not a folder");
  if (info.st_uid != ::geteuid() && info.st_uid != 0) refuse("owned by another user");
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0) {
    refuse(openToOthers(info.st_mode));
  }
}

void requireEachAboveSafe(const std::filesystem::path& folder) {
  std::filesystem::path at = withoutTrailingDots(folder);
  while (at.has_relative_path()) {
    at = at.parent_path();
    requireSafeAbove(at);
  }
}

}  // namespace

void requireFoldersAboveUnshared(const std::filesystem::path& folder) {
  // As named: a folder on the way that others may change could have a link put in place of
  // what follows it. As resolved: a link on the way leads to folders that are checked too.
  requireEachAboveSafe(folder);
  std::filesystem::path existing = withoutTrailingDots(folder).parent_path();
  std::error_code error;
  while (!existing.empty() && !std::filesystem::exists(existing, error)) {
    if (existing == existing.parent_path()) break;
    existing = existing.parent_path();
  }
  const std::filesystem::path resolved = std::filesystem::canonical(existing, error);
  if (error) {
    throw FileError(FileErrorKind::io,
                    "Cannot use the folder " + existing.string() + ": " + error.message());
  }
  requireSafeAbove(resolved);
  requireEachAboveSafe(resolved);
}

void requirePrivateFolder(const std::filesystem::path& given) {
  const std::filesystem::path folder = withoutTrailingDots(given);
  const auto refuse = [&folder](const std::string& why) {
    throw FileError(FileErrorKind::io,
                    "Cannot use the private folder " + folder.string() + ": " + why);
  };
  const bool made = ::mkdir(folder.c_str(), 0700) == 0;
  if (!made && errno != EEXIST) refuse(std::strerror(errno));
  // Checked through one descriptor: a link planted in our place is not followed, and nothing can
  // be swapped in between the check and the use of what was checked.
  const FileDescriptor opened(
      ::open(folder.c_str(), (made ? O_RDONLY : O_PATH) | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (opened.get() < 0) refuse(openFailure());
  const struct stat info = statusOf(opened.get(), refuse);
  if (info.st_uid != ::geteuid()) refuse("owned by another user");
  if (!made) {
    // Whoever widened a folder that was there, it is not for us to narrow it.
    if ((info.st_mode & 0077) != 0) refuse(openToOthers(info.st_mode));
    return;
  }
  // Ours to set, as we made it: a umask may have taken some of the owner's access away.
  if ((info.st_mode & 0777) != 0700 && ::fchmod(opened.get(), 0700) != 0) {
    refuse(std::strerror(errno));
  }
}

bool makeFilePrivate(const std::filesystem::path& file) {
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if ((info.st_mode & 0077) == 0) return true;
  return ::chmod(file.c_str(), info.st_mode & 0700) == 0;
}

}  // namespace platform::files
