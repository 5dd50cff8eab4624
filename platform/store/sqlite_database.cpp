#include "platform/store/sqlite_database.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <fstream>

#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"
#include "platform/store/store_error.h"

namespace platform::store {
namespace {

// How long a statement waits for another connection's lock before it fails.
constexpr int kBusyTimeoutMilliseconds = 10'000;

const log::Logger& storeLog() {
  static const log::Logger logger(std::string(log::kAppSubsystem), "Store");
  return logger;
}

// An empty or missing file becomes a new database; anything else must carry SQLite's header.
bool looksLikeADatabase(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return true;
  std::array<char, 16> header{};
  in.read(header.data(), header.size());
  if (in.gcount() == 0) return true;
  static constexpr char kHeader[] = "SQLite format 3";  // with its terminating zero: 16 bytes
  return in.gcount() == static_cast<std::streamsize>(header.size()) &&
         std::equal(header.begin(), header.end(), kHeader);
}

}  // namespace

struct SqliteDatabase::Handle {
  sqlite3* database = nullptr;
  ~Handle() { sqlite3_close_v2(database); }
};

SqliteDatabase::SqliteDatabase(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
SqliteDatabase::SqliteDatabase(SqliteDatabase&&) noexcept = default;
SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&&) noexcept = default;
SqliteDatabase::~SqliteDatabase() = default;

SqliteDatabase SqliteDatabase::openFile(const std::filesystem::path& path) {
  // SQLite resets a write-ahead log it cannot match to its database: a file that is not a
  // database must be refused before SQLite touches it or its companions.
  if (!looksLikeADatabase(path)) {
    throw StoreError(StoreErrorKind::open, "The store \"" + path.string() +
                                               "\" could not be opened: it is not a database");
  }
  auto handle = std::make_unique<Handle>();
  const int result =
      sqlite3_open_v2(path.c_str(), &handle->database,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (result != SQLITE_OK) {
    const std::string reason =
        handle->database != nullptr ? sqlite3_errmsg(handle->database) : sqlite3_errstr(result);
    throw StoreError(StoreErrorKind::open,
                     "The store \"" + path.string() + "\" could not be opened: " + reason);
  }
  sqlite3_busy_timeout(handle->database, kBusyTimeoutMilliseconds);
  SqliteDatabase database(std::move(handle));
  // SQLite opens lazily: the first statement that reads the file tells whether it is a
  // database at all, and the journal switch needs a writable folder for its companions.
  try {
    database.execute("PRAGMA journal_mode=WAL");
    if (database.journalMode() != "wal") {
      throw StoreError(StoreErrorKind::failed, "the store cannot keep a write-ahead log");
    }
    database.execute("PRAGMA synchronous=NORMAL");
    database.execute("SELECT count(*) FROM sqlite_schema");
  } catch (const StoreError& error) {
    database.preserveFilesOnClose();
    throw StoreError(StoreErrorKind::open,
                     "The store \"" + path.string() + "\" could not be opened: " + error.what());
  }
  return database;
}

SqliteDatabase SqliteDatabase::openInMemory() {
  auto handle = std::make_unique<Handle>();
  const int result = sqlite3_open_v2(
      ":memory:", &handle->database,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_MEMORY,
      nullptr);
  if (result != SQLITE_OK) {
    throw StoreError(StoreErrorKind::open, std::string("An in-memory store could not be made: ") +
                                               sqlite3_errstr(result));
  }
  return SqliteDatabase(std::move(handle));
}

void SqliteDatabase::execute(std::string_view sql) {
  // Statement by statement, so a failure carries the message of the one that failed.
  std::string remaining(sql);
  const char* cursor = remaining.c_str();
  while (*cursor != '\0') {
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    int result = sqlite3_prepare_v2(handle_->database, cursor, -1, &statement, &tail);
    if (result == SQLITE_OK && statement != nullptr) {
      do {
        result = sqlite3_step(statement);
      } while (result == SQLITE_ROW);
      if (result == SQLITE_DONE) result = SQLITE_OK;
    }
    const std::string message = result == SQLITE_OK ? "" : sqlite3_errmsg(handle_->database);
    sqlite3_finalize(statement);
    if (result != SQLITE_OK) throw StoreError(StoreErrorKind::failed, message);
    cursor = tail;
  }
}

SqliteStatement SqliteDatabase::prepare(std::string_view sql) {
  return SqliteStatement(handle_->database, sql);
}

void SqliteDatabase::preserveFilesOnClose() {
  sqlite3_db_config(handle_->database, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

bool SqliteDatabase::isInAutocommitMode() const {
  return sqlite3_get_autocommit(handle_->database) != 0;
}

std::string SqliteDatabase::journalMode() {
  SqliteStatement statement = prepare("PRAGMA journal_mode");
  return statement.step() ? statement.text(0) : std::string();
}

SqliteTransaction::SqliteTransaction(SqliteDatabase& database) : database_(database) {
  database_.execute("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
  // SQLite ends the transaction by itself after some errors; then there is nothing to undo.
  if (!open_ || database_.isInAutocommitMode()) return;
  try {
    database_.execute("ROLLBACK");
  } catch (const StoreError& error) {
    storeLog().error("Could not roll back a transaction: %{public}s", error.what());
  }
}

void SqliteTransaction::commit() {
  database_.execute("COMMIT");
  open_ = false;
}

}  // namespace platform::store
