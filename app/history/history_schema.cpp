#include "app/history/history_schema.h"

#include <string>

#include "platform/store/sqlite_database.h"
#include "platform/store/store_error.h"

namespace sayl {
namespace {

using platform::store::StoreError;
using platform::store::StoreErrorKind;

constexpr int kSchemaVersion = 1;

// The thirteen attributes in schema order, behind the row key. Only sourceMode and isStarred
// declare defaults; dates are seconds since 1970.
constexpr const char* kCreateSchema = R"sql(
CREATE TABLE TranscriptionEntry (
  rowKey INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  text TEXT NOT NULL,
  createdAt REAL NOT NULL,
  duration REAL NOT NULL,
  modelName TEXT NOT NULL,
  modelProvider TEXT NOT NULL,
  partsData BLOB,
  combinedEnhancedText TEXT,
  combinedEnhancementMode TEXT,
  sourceMode TEXT NOT NULL DEFAULT 'note',
  customTitle TEXT,
  isStarred INTEGER NOT NULL DEFAULT 0,
  language TEXT
);
CREATE INDEX TranscriptionEntry_createdAt ON TranscriptionEntry (createdAt);
PRAGMA user_version = 1;
)sql";

int schemaVersion(platform::store::SqliteDatabase& database) {
  auto statement = database.prepare("PRAGMA user_version");
  return statement.step() ? static_cast<int>(statement.integer(0)) : 0;
}

}  // namespace

void prepareHistorySchema(platform::store::SqliteDatabase& database) {
  try {
    // Only quick_check finds damage inside a file whose header is intact.
    {
      auto check = database.prepare("PRAGMA quick_check");
      if (!check.step() || check.text(0) != "ok") {
        throw StoreError(StoreErrorKind::open, "the store file is damaged");
      }
    }
    platform::store::SqliteTransaction transaction(database);
    const int version = schemaVersion(database);
    if (version == 0) {
      database.execute(kCreateSchema);
    } else if (version != kSchemaVersion) {
      throw StoreError(StoreErrorKind::open, "the store was made by another version (schema " +
                                                 std::to_string(version) + ")");
    }
    // Reading every column once proves the table has the shape the context reads.
    database.prepare(
        "SELECT rowKey, id, text, createdAt, duration, modelName, modelProvider, partsData, "
        "combinedEnhancedText, combinedEnhancementMode, sourceMode, customTitle, isStarred, "
        "language FROM TranscriptionEntry LIMIT 0");
    transaction.commit();
  } catch (const StoreError& error) {
    throw StoreError(StoreErrorKind::open,
                     std::string("The history store cannot be used: ") + error.what());
  }
}

}  // namespace sayl
