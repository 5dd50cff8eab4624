#include "platform/testing/abandoned_program_folders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

#include "platform/files/file_descriptor.h"
#include "platform/testing/temporary_folder.h"

namespace platform::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kProgramFolderStem = "sayl-test-program-";
// mkdtemp's six random characters.
constexpr std::size_t kRandomPartLength = 6;

template <typename Number>
std::optional<Number> numberAt(std::string_view& text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

struct FolderOwner {
  pid_t pid;
  unsigned long long startTime;
};

// "<pid>-<start>-XXXXXX" after the stem, or nullopt for any other name.
std::optional<FolderOwner> ownerNamedBy(std::string_view name) {
  if (!name.starts_with(kProgramFolderStem)) return std::nullopt;
  name.remove_prefix(kProgramFolderStem.size());
  const auto pid = numberAt<pid_t>(name);
  if (!pid || *pid <= 0 || !name.starts_with('-')) return std::nullopt;
  name.remove_prefix(1);
  const auto startTime = numberAt<unsigned long long>(name);
  if (!startTime || name.size() != kRandomPartLength + 1 || name.front() != '-') {
    return std::nullopt;
  }
  return FolderOwner{*pid, *startTime};
}

bool ownerIsRunning(const FolderOwner& owner) {
  return processStartTime(owner.pid) == owner.startTime;
}

// A directory of this user's own, reached without following a link.
bool isOwnDirectory(const fs::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         status.st_uid == ::geteuid();
}

}  // namespace

std::optional<unsigned long long> processStartTime(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The command name in parentheses may hold spaces and parentheses; the fields after its
  // closing one are plain: the state is the first, the start time the twentieth.
  const std::size_t nameEnd = stat.rfind(')');
  if (nameEnd == std::string::npos) return std::nullopt;
  std::string_view fields = std::string_view(stat).substr(nameEnd + 1);
  for (int field = 0; field < 19; ++field) {
    const std::size_t start = fields.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::nullopt;
    const std::size_t end = fields.find(' ', start);
    if (end == std::string_view::npos) return std::nullopt;
    fields.remove_prefix(end);
  }
  fields.remove_prefix(std::min(fields.find_first_not_of(' '), fields.size()));
  return numberAt<unsigned long long>(fields);
}

std::string programFolderPrefix() {
  const pid_t pid = ::getpid();
  return std::string(kProgramFolderStem) + std::to_string(pid) + "-" +
         std::to_string(processStartTime(pid).value_or(0));
}

int holdProgramFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // Without the lock the folder still carries its owner in its name, which the sweep honours.
  if (fd >= 0) ::flock(fd, LOCK_EX | LOCK_NB);
  return fd;
}

void sweepAbandonedProgramFolders(const fs::path& parent) {
  std::error_code error;
  for (fs::directory_iterator entry(parent, error), end; !error && entry != end;
       entry.increment(error)) {
    const fs::path path = entry->path();
    const auto owner = ownerNamedBy(path.filename().string());
    // A program that is starting has named its folder before it could lock it.
    if (!owner || ownerIsRunning(*owner) || !isOwnDirectory(path)) continue;
    const files::FileDescriptor folder(
        ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0 || ::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) continue;
    removeFolderTree(path);
  }
}

}  // namespace platform::testing
