#include "platform/store/sqlite_database.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/store/store_error.h"

namespace platform::store {
namespace {

namespace fs = std::filesystem;

class SqliteDatabaseTest : public ::testing::Test {
 protected:
  SqliteDatabaseTest()
      : folder_(fs::temp_directory_path() /
                ("sayl-sqlite-" + std::to_string(std::random_device{}()))) {
    fs::create_directories(folder_);
  }
  ~SqliteDatabaseTest() override { fs::remove_all(folder_); }

  fs::path file() const { return folder_ / "test.store"; }

  static std::int64_t count(SqliteDatabase& database) {
    auto statement = database.prepare("SELECT count(*) FROM item");
    statement.step();
    return statement.integer(0);
  }

  fs::path folder_;
};

TEST_F(SqliteDatabaseTest, AFileDatabaseKeepsAWriteAheadLogBesideIt) {
  SqliteDatabase database = SqliteDatabase::openFile(file());
  database.execute("CREATE TABLE item (name TEXT)");
  EXPECT_EQ(database.journalMode(), "wal");
  EXPECT_TRUE(fs::exists(fs::path(file().string() + "-wal")));
  EXPECT_TRUE(fs::exists(fs::path(file().string() + "-shm")));
}

TEST_F(SqliteDatabaseTest, AFileThatIsNotADatabaseDoesNotOpen) {
  std::ofstream(file(), std::ios::binary) << std::string(4096, 'x');
  try {
    SqliteDatabase::openFile(file());
    FAIL() << "a file of text opened as a database";
  } catch (const StoreError& error) {
    EXPECT_EQ(error.kind(), StoreErrorKind::open);
    EXPECT_NE(std::string(error.what()).find(file().string()), std::string::npos);
  }
}

TEST_F(SqliteDatabaseTest, AFileInAMissingFolderDoesNotOpen) {
  EXPECT_THROW(SqliteDatabase::openFile(folder_ / "missing" / "test.store"), StoreError);
}

TEST_F(SqliteDatabaseTest, BoundTextIsStoredVerbatimAndNeverRunAsSql) {
  SqliteDatabase database = SqliteDatabase::openInMemory();
  database.execute("CREATE TABLE item (name TEXT, data BLOB, note TEXT)");
  const std::string hostile = "x'); DROP TABLE item; --";
  const std::vector<std::uint8_t> empty;
  database.prepare("INSERT INTO item (name, data, note) VALUES (?1, ?2, ?3)")
      .bind(1, hostile)
      .bind(2, std::span<const std::uint8_t>(empty))
      .bind(3, std::optional<std::string>())
      .run();
  auto read = database.prepare("SELECT name, data, note FROM item");
  ASSERT_TRUE(read.step());
  EXPECT_EQ(read.text(0), hostile);
  EXPECT_EQ(read.optionalBlob(1), std::optional<std::vector<std::uint8_t>>(empty));
  EXPECT_EQ(read.optionalText(2), std::nullopt);
}

TEST_F(SqliteDatabaseTest, ATransactionThatIsNotCommittedLeavesNothing) {
  SqliteDatabase database = SqliteDatabase::openFile(file());
  database.execute("CREATE TABLE item (name TEXT NOT NULL)");
  {
    SqliteTransaction transaction(database);
    database.prepare("INSERT INTO item (name) VALUES ('kept only if committed')").run();
    EXPECT_THROW(database.prepare("INSERT INTO item (name) VALUES (NULL)").run(), StoreError);
  }
  EXPECT_EQ(count(database), 0);
  EXPECT_TRUE(database.isInAutocommitMode());
}

TEST_F(SqliteDatabaseTest, WritersOnTwoConnectionsWaitForEachOther) {
  {
    SqliteDatabase database = SqliteDatabase::openFile(file());
    database.execute("CREATE TABLE item (writer INTEGER, number INTEGER)");
  }
  constexpr int kWrites = 200;
  const auto write = [this](int writer) {
    SqliteDatabase database = SqliteDatabase::openFile(file());
    for (int number = 0; number < kWrites; ++number) {
      SqliteTransaction transaction(database);
      database.prepare("INSERT INTO item (writer, number) VALUES (?1, ?2)")
          .bind(1, std::int64_t{writer})
          .bind(2, std::int64_t{number})
          .run();
      transaction.commit();
    }
  };
  std::thread first(write, 1);
  std::thread second(write, 2);
  first.join();
  second.join();
  SqliteDatabase database = SqliteDatabase::openFile(file());
  EXPECT_EQ(count(database), 2 * kWrites);
}

}  // namespace
}  // namespace platform::store
