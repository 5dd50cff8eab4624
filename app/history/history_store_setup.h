#pragma once

#include <filesystem>
#include <memory>

#include "app/history/date.h"
#include "app/history/history_container.h"

namespace sayl {

class HistoryManager;

// Where and how the history store opens.
struct HistoryStoreLocation {
  std::filesystem::path folder;  // the application's data folder, which holds "default.store"
  bool underTestHarness = false;

  // "$XDG_DATA_HOME/sayl"; under a test harness when the environment holds
  // "XCTestConfigurationFilePath".
  static HistoryStoreLocation standard();
};

// Opens the history store: under a test harness a store in memory; otherwise the store on
// disk, and when that fails, its files are set aside and a fresh store opens in their place,
// and when that fails too, a store in memory. The manager's storageState tells which.
std::unique_ptr<HistoryContainer> makeHistoryContainer(HistoryManager& historyManager);
std::unique_ptr<HistoryContainer> makeHistoryContainer(HistoryManager& historyManager,
                                                       const HistoryStoreLocation& location,
                                                       const DateSource& now = systemDate);

// Moves "default.store" and its "-wal" and "-shm" companions out of the way, to
// "default.store.unreadable-<ISO 8601 date with '-' for ':'>" followed by the same suffix, so
// a fresh store can open while the old files are kept. Never replaces an existing file; a file
// that cannot be moved is logged and left. Never throws.
void setAsideHistoryStore();
void setAsideHistoryStore(const std::filesystem::path& folder, Date now);

}  // namespace sayl
