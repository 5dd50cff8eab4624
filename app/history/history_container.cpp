#include "app/history/history_container.h"

#include <system_error>

#include "app/history/history_schema.h"
#include "platform/store/sqlite_database.h"
#include "platform/store/store_error.h"

namespace sayl {

using platform::store::SqliteDatabase;
using platform::store::StoreError;
using platform::store::StoreErrorKind;

HistoryContainer::HistoryContainer(std::unique_ptr<SqliteDatabase> database, bool isInMemory)
    : database_(std::move(database)),
      mainContext_(std::make_unique<HistoryContext>(*database_)),
      isInMemory_(isInMemory) {}

HistoryContainer::~HistoryContainer() = default;

std::unique_ptr<HistoryContainer> HistoryContainer::openFile(const std::filesystem::path& folder) {
  std::error_code error;
  // Transcripts are the user's own: a folder made here is theirs alone.
  if (std::filesystem::create_directories(folder, error)) {
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
  }
  if (error) {
    throw StoreError(StoreErrorKind::open,
                     "The folder \"" + folder.string() +
                         "\" of the history store cannot be made: " + error.message());
  }
  auto database =
      std::make_unique<SqliteDatabase>(SqliteDatabase::openFile(folder / storeFileName));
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
