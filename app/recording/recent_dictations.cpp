#include "app/recording/recent_dictations.h"

#include <algorithm>
#include <exception>
#include <string>
#include <system_error>

#include "app/audio/private_temporary_folder.h"
#include "app/audio/running_tests.h"
#include "platform/files/atomic_file.h"
#include "platform/files/private_files.h"
#include "platform/files/read_file.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"
#include "platform/store/defaults_location.h"

namespace sayl {

namespace fs = std::filesystem;

namespace {

const platform::log::Logger& recentDictationsLog() {
  static const platform::log::Logger logger(std::string(platform::log::kAppSubsystem),
                                            "RecentDictations");
  return logger;
}

}  // namespace

fs::path RecentDictations::folderURL(const fs::path& applicationSupport) {
  return applicationSupport / "Diagnostics" / "Recent";
}

fs::path RecentDictations::folderURL() {
  if (isRunningTests()) return privateTemporaryFolder() / "sayl-tests" / "Diagnostics" / "Recent";
  return folderURL(platform::store::applicationSupportFolder(platform::store::processEnvironment));
}

bool RecentDictations::isEnabled(const platform::store::UserDefaults& defaults) {
  return recentDictationsEnabled(defaults, isRunningTests());
}

void RecentDictations::save(const fs::path& recording, const RecentDictationDetails& details,
                            const fs::path& folder) {
  std::error_code ignored;
  // Recordings and transcripts are the user's own: a folder made here is 0700. One that was
  // already there, or a link the user put in its place, keeps the mode the user gave it.
  platform::files::createPrivateFolders(folder, ignored);
  const fs::path destination = folder / recording.filename();
  fs::remove(destination, ignored);
  std::error_code error;
  fs::copy_file(recording, destination, error);
  if (error) return;
  platform::files::makeFilePrivate(destination);
  fs::last_write_time(destination, fs::file_time_type::clock::now(), error);
  if (error) return;
  writeDetails(details, destination);

  const auto items = list(folder);
  for (std::size_t i = keptCount; i < items.size(); ++i) deleteRecentDictation(items[i].url);
}

void RecentDictations::writeDetails(const RecentDictationDetails& details,
                                    const fs::path& recording) {
  const auto json = encodeRecentDictationDetails(details);
  if (!json) return;
  const fs::path sidecar = recentDictationSidecar(recording);
  try {
    platform::files::writeFileAtomically(sidecar, *json);
  } catch (const std::exception&) {
    return;
  }
  platform::files::makeFilePrivate(sidecar);
}

std::vector<RecentDictations::Item> RecentDictations::list(const fs::path& folder) {
  std::vector<Item> items;
  std::error_code error;
  fs::directory_iterator entry(folder, error);
  if (error) return items;
  // A read that fails part way (a failing disk, a share gone stale) ends the listing with the
  // recordings read so far: saving prunes from it, and the diagnostics page shows it.
  for (const fs::directory_iterator end; !error && entry != end; entry.increment(error)) {
    if (entry->path().extension() == ".wav") items.push_back(loadItem(entry->path()));
  }
  if (error) {
    recentDictationsLog().error("Listed only part of %{public}s: %{public}s", folder.string(),
                                error.message());
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const Item& a, const Item& b) { return a.date > b.date; });
  return items;
}

RecentDictations::Item RecentDictations::loadItem(const fs::path& recording) {
  Item item{.url = recording, .date = fs::file_time_type::min(), .details = {}};
  std::error_code error;
  const auto date = fs::last_write_time(recording, error);
  if (!error) item.date = date;
  if (const auto json = platform::files::readWholeFile(recentDictationSidecar(recording))) {
    if (auto details = decodeRecentDictationDetails(*json)) item.details = std::move(*details);
  }
  return item;
}

void RecentDictations::deleteAll(const fs::path& folder) {
  for (const auto& item : list(folder)) deleteRecentDictation(item.url);
}

}  // namespace sayl
