#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/store/sqlite_statement.h"

struct sqlite3;

namespace platform::store {

// A connection to one SQLite database. A file database runs in WAL mode, so readers and one
// writer of other connections (or processes) work beside it, and waits for their locks instead
// of failing at once. Not thread-safe: one connection per thread.
class SqliteDatabase {
 public:
  // Opens (creating when missing) the database file and checks that it is one. Throws
  // StoreError(open) when the file cannot be opened or is not a readable database; a file that
  // is not a database is refused before SQLite reads it, so it and its companions stay as they
  // are.
  static SqliteDatabase openFile(const std::filesystem::path& path);
  // A private database in memory, gone with the connection.
  static SqliteDatabase openInMemory();

  SqliteDatabase(SqliteDatabase&&) noexcept;
  SqliteDatabase& operator=(SqliteDatabase&&) noexcept;
  ~SqliteDatabase();

  // Runs statements without parameters (schema, pragmas). Throws StoreError(failed).
  void execute(std::string_view sql);
  SqliteStatement prepare(std::string_view sql);

  // Closing the last connection normally folds the write-ahead log into the database file and
  // removes it. For a store that turned out unusable, both files must stay as they were.
  void preserveFilesOnClose();

  // False while a transaction is open.
  bool isInAutocommitMode() const;

  // The journal mode SQLite reports ("wal" for files, "memory" in memory).
  std::string journalMode();

 private:
  struct Handle;
  explicit SqliteDatabase(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

// Everything between construction and commit() is written at once or not at all: a
// transaction that is not committed is rolled back when it goes. Begins IMMEDIATE, taking the
// write lock up front, so two writers queue instead of failing on a lock upgrade.
class SqliteTransaction {
 public:
  explicit SqliteTransaction(SqliteDatabase& database);
  ~SqliteTransaction();
  SqliteTransaction(const SqliteTransaction&) = delete;
  SqliteTransaction& operator=(const SqliteTransaction&) = delete;

  void commit();

 private:
  SqliteDatabase& database_;
  bool open_ = true;
};

}  // namespace platform::store
