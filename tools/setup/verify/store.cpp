#include <sqlite3.h>
#include <systemd/sd-journal.h>
#include <zlib.h>

#include <cstdio>

int main() {
  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) return 1;
  const int rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE t(x);", nullptr, nullptr,
                              nullptr);
  sqlite3_close(db);
  // Sending to the journal must not fail the process when no journald is running.
  sd_journal_print(7, "sayl dependency check");
  std::printf("sqlite %s, zlib %s\n", sqlite3_libversion(), zlibVersion());
  return rc == SQLITE_OK ? 0 : 1;
}
