#pragma once

#include <filesystem>
#include <memory>

#include "app/history/history_context.h"

namespace platform::store {
class SqliteDatabase;
}

namespace sayl {

// The history store: its database and the main context that every caller on the main thread
// reads and writes through.
class HistoryContainer {
 public:
  // The store file "default.store" in `folder` (made when missing), with its write-ahead log
  // "default.store-wal" and shared index "default.store-shm" beside it. The folder is made
  // private (0700) and the three files are the user's alone (0600), including ones an earlier
  // version left readable. Throws platform::store::StoreError(open) when the folder or the file
  // cannot serve as the store.
  static std::unique_ptr<HistoryContainer> openFile(const std::filesystem::path& folder);
  // A store that lives in memory and is gone with the container.
  static std::unique_ptr<HistoryContainer> openInMemory();

  HistoryContainer(std::unique_ptr<platform::store::SqliteDatabase> database, bool isInMemory);
  ~HistoryContainer();
  HistoryContainer(const HistoryContainer&) = delete;
  HistoryContainer& operator=(const HistoryContainer&) = delete;

  HistoryContext& mainContext() { return *mainContext_; }
  bool isInMemory() const { return isInMemory_; }

  static constexpr const char* storeFileName = "default.store";

 private:
  std::unique_ptr<platform::store::SqliteDatabase> database_;
  std::unique_ptr<HistoryContext> mainContext_;
  bool isInMemory_;
};

}  // namespace sayl
