#include "platform/store/sqlite_statement.h"

#include <sqlite3.h>

#include "platform/store/store_error.h"

namespace platform::store {

SqliteStatement::SqliteStatement(sqlite3* database, std::string_view sql) : database_(database) {
  const int result =
      sqlite3_prepare_v2(database_, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr);
  if (result != SQLITE_OK) {
    sqlite3_finalize(statement_);
    statement_ = nullptr;
    throw StoreError(StoreErrorKind::failed, sqlite3_errmsg(database_));
  }
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

void SqliteStatement::check(int result) const {
  if (result != SQLITE_OK) throw StoreError(StoreErrorKind::failed, sqlite3_errmsg(database_));
}

SqliteStatement& SqliteStatement::bind(int index, std::int64_t value) {
  check(sqlite3_bind_int64(statement_, index, value));
  return *this;
}

SqliteStatement& SqliteStatement::bind(int index, double value) {
  check(sqlite3_bind_double(statement_, index, value));
  return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::string_view text) {
  check(sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8));
  return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::span<const std::uint8_t> blob) {
  // A zero-length blob must stay a blob, not turn into NULL.
  static constexpr std::uint8_t kNoBytes = 0;
  check(sqlite3_bind_blob64(statement_, index, blob.empty() ? &kNoBytes : blob.data(), blob.size(),
                            SQLITE_TRANSIENT));
  return *this;
}

SqliteStatement& SqliteStatement::bindNull(int index) {
  check(sqlite3_bind_null(statement_, index));
  return *this;
}

bool SqliteStatement::step() {
  const int result = sqlite3_step(statement_);
  if (result == SQLITE_ROW) return true;
  if (result == SQLITE_DONE) return false;
  // The error message belongs to the step; read it before reset() replaces it.
  const std::string message = sqlite3_errmsg(database_);
  sqlite3_reset(statement_);
  throw StoreError(StoreErrorKind::failed, message);
}

void SqliteStatement::run() {
  while (step()) {
  }
}

void SqliteStatement::reset() { check(sqlite3_reset(statement_)); }

bool SqliteStatement::isNull(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::int64_t SqliteStatement::integer(int column) const {
  return sqlite3_column_int64(statement_, column);
}

double SqliteStatement::real(int column) const { return sqlite3_column_double(statement_, column); }

std::string SqliteStatement::text(int column) const {
  const auto* bytes = sqlite3_column_text(statement_, column);
  const int size = sqlite3_column_bytes(statement_, column);
  if (bytes == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
}

std::optional<std::string> SqliteStatement::optionalText(int column) const {
  if (isNull(column)) return std::nullopt;
  return text(column);
}

std::optional<std::vector<std::uint8_t>> SqliteStatement::optionalBlob(int column) const {
  if (isNull(column)) return std::nullopt;
  const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
  const int size = sqlite3_column_bytes(statement_, column);
  if (bytes == nullptr) return std::vector<std::uint8_t>{};
  return std::vector<std::uint8_t>(bytes, bytes + size);
}

}  // namespace platform::store
