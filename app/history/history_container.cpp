#include "app/history/history_container.h"

#include <fcntl.h>
#include <unistd.h>

#include "app/history/history_schema.h"
#include "platform/files/atomic_file.h"
#include "platform/files/private_files.h"
#include "platform/store/sqlite_database.h"
#include "platform/store/store_error.h"

namespace sayl {

using platform::store::SqliteDatabase;
using platform::store::StoreError;
using platform::store::StoreErrorKind;

namespace {

// SQLite makes the write-ahead log and the shared index with the store file's mode, so a store
// file made 0600 before SQLite sees it keeps all three private; files an earlier version left
// wider are narrowed.
void makeStoreFilesPrivate(const std::filesystem::path& store) {
  const int made =
      ::open(store.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (made >= 0) ::close(made);
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::filesystem::path file = store;
    file += suffix;
    platform::files::makeFilePrivate(file);
  }
}

}  // namespace

HistoryContainer::HistoryContainer(std::unique_ptr<SqliteDatabase> database, bool isInMemory)
    : database_(std::move(database)),
      mainContext_(std::make_unique<HistoryContext>(*database_)),
      isInMemory_(isInMemory) {}

HistoryContainer::~HistoryContainer() = default;

std::unique_ptr<HistoryContainer> HistoryContainer::openFile(const std::filesystem::path& folder) {
  // Transcripts are the user's own, whoever made the folder and in whatever version.
  try {
    platform::files::makePrivateFolder(folder);
  } catch (const platform::files::FileError& error) {
    throw StoreError(StoreErrorKind::open,
                     "The folder \"" + folder.string() +
                         "\" of the history store cannot be made: " + error.what());
  }
  const std::filesystem::path store = folder / storeFileName;
  makeStoreFilesPrivate(store);
  auto database = std::make_unique<SqliteDatabase>(SqliteDatabase::openFile(store));
  try {
    prepareHistorySchema(*database);
  } catch (const StoreError&) {
    // The files are set aside next, exactly as they were found.
    database->preserveFilesOnClose();
    throw;
  }
  return std::make_unique<HistoryContainer>(std::move(database), false);
}

std::unique_ptr<HistoryContainer> HistoryContainer::openInMemory() {
  auto database = std::make_unique<SqliteDatabase>(SqliteDatabase::openInMemory());
  prepareHistorySchema(*database);
  return std::make_unique<HistoryContainer>(std::move(database), true);
}

}  // namespace sayl
