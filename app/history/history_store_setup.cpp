#include "app/history/history_store_setup.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <system_error>

#include "app/history/history_manager.h"
#include "platform/files/atomic_file.h"
#include "platform/files/private_files.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"
#include "platform/store/defaults_location.h"
#include "platform/store/store_error.h"

namespace sayl {
namespace {

namespace fs = std::filesystem;

const platform::log::Logger& appLog() {
  static const platform::log::Logger logger(std::string(platform::log::kAppSubsystem), "App");
  return logger;
}

// "2026-03-01T14:05:09Z" as "2026-03-01T14-05-09Z": a file name without colons.
std::string fileNameStamp(Date now) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(now);
  const std::time_t time = std::chrono::system_clock::to_time_t(
      std::chrono::system_clock::time_point(seconds.time_since_epoch()));
  std::tm utc{};
  ::gmtime_r(&time, &utc);
  std::array<char, 32> text{};
  const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H-%M-%SZ", &utc);
  return std::string(text.data(), length);
}

// A rename that fails instead of replacing an existing target, so no earlier set-aside file is
// ever lost. Where the file system cannot rename that way, a hard link and an unlink do the
// same.
int moveWithoutReplacing(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  if (::unlink(from.c_str()) != 0) return errno;
  return 0;
}

}  // namespace

HistoryStoreLocation HistoryStoreLocation::standard() {
  return HistoryStoreLocation{
      platform::store::applicationSupportFolder(platform::store::processEnvironment),
      std::getenv("XCTestConfigurationFilePath") != nullptr};
}

void setAsideHistoryStore() {
  try {
    setAsideHistoryStore(HistoryStoreLocation::standard().folder, systemDate());
  } catch (const std::exception& error) {
    appLog().error("Could not set aside %{public}s: %{public}s",
                   std::string(HistoryContainer::storeFileName), error.what());
  }
}

void setAsideHistoryStore(const fs::path& folder, Date now) {
  const std::string storeName = HistoryContainer::storeFileName;
  const std::string target = storeName + ".unreadable-" + fileNameStamp(now);
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const std::string oldName = storeName + suffix;
    const std::string newName = target + suffix;
    std::error_code error;
    if (!fs::exists(fs::symlink_status(folder / oldName, error))) continue;
    if (const int failure = moveWithoutReplacing(folder / oldName, folder / newName);
        failure != 0) {
      appLog().error("Could not set aside %{public}s: %{public}s", oldName,
                     std::string(std::strerror(failure)));
      continue;
    }
    // Set aside, never deleted: the transcripts stay the user's alone for as long as they last.
    platform::files::makeFilePrivate(folder / newName);
    appLog().notice("Set aside %{public}s as %{public}s", oldName, newName);
  }
}

std::unique_ptr<HistoryContainer> makeHistoryContainer(HistoryManager& historyManager) {
  HistoryStoreLocation location;
  try {
    location = HistoryStoreLocation::standard();
  } catch (const platform::files::FileError& error) {
    // Without a home there is no folder to open or set aside: memory is all there is.
    appLog().error("History store has no folder; using memory only: %{public}s", error.what());
    historyManager.setStorageState(HistoryStorageState::inMemoryOnly);
    return HistoryContainer::openInMemory();
  }
  return makeHistoryContainer(historyManager, location);
}

std::unique_ptr<HistoryContainer> makeHistoryContainer(HistoryManager& historyManager,
                                                       const HistoryStoreLocation& location,
                                                       const DateSource& now) {
  using platform::store::StoreError;
  if (location.underTestHarness) {
    try {
      return HistoryContainer::openInMemory();
    } catch (const StoreError& error) {
      appLog().error("The in-memory history store failed under the test harness: %{public}s",
                     error.what());
    }
  }
  try {
    return HistoryContainer::openFile(location.folder);
  } catch (const StoreError& error) {
    appLog().error("History store failed to open; setting it aside: %{public}s", error.what());
  }
  setAsideHistoryStore(location.folder, now());
  try {
    auto container = HistoryContainer::openFile(location.folder);
    historyManager.setStorageState(HistoryStorageState::resetFromUnreadableStore);
    return container;
  } catch (const StoreError& error) {
    appLog().error("Fresh history store failed too; using memory only: %{public}s", error.what());
  }
  try {
    auto container = HistoryContainer::openInMemory();
    historyManager.setStorageState(HistoryStorageState::inMemoryOnly);
    return container;
  } catch (const StoreError& error) {
    appLog().fault("Failed to create an in-memory model container: %{public}s", error.what());
    std::abort();
  }
}

}  // namespace sayl
