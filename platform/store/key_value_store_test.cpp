#include "platform/store/key_value_store.h"

#include <QCoreApplication>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/store/store_error.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/bytes.h"
#include "platform/testing/wait_until.h"

namespace platform::store {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

using platform::testing::bytesOf;

// Runs the event loop until `done` holds (file watches are delivered by the kernel, so they take
// their time on a busy machine).
::testing::AssertionResult processEventsUntil(const std::function<bool()>& done) {
  return platform::testing::waitUntil(done, "the file watch to report the change");
}

// Lets every rescan the stores have queued run.
void settle() {
  for (int round = 0; round < 5; ++round) QCoreApplication::processEvents();
}

// Records the external changes one store announces.
struct ChangeLog {
  explicit ChangeLog(KeyValueStore& store)
      : observation(store.observeExternalChanges(
            [this](const std::vector<std::string>& keys) { changes.push_back(keys); })) {}
  std::vector<std::vector<std::string>> changes;
  std::unique_ptr<KeyValueStore::Observation> observation;
};

class KeyValueStoreTest : public ::testing::Test {
 protected:
  KeyValueStoreTest()
      : root_(fs::temp_directory_path() / ("sayl-kv-" + std::to_string(std::random_device{}()))),
        shared_(root_ / "shared") {}
  ~KeyValueStoreTest() override { fs::remove_all(root_); }

  fs::path root_;
  fs::path shared_;
};

TEST_F(KeyValueStoreTest, KeepsEachValueAsOneDocumentInAPrivateFolder) {
  KeyValueStore store(shared_);
  EXPECT_EQ(fs::status(shared_).permissions() & fs::perms::all, fs::perms::owner_all);
  const Bytes value = {0, 1, 2, 255, '{', '"'};
  store.setData("sayl.sync.snippets.v1", value);
  EXPECT_EQ(store.data("sayl.sync.snippets.v1"), value);
  EXPECT_TRUE(fs::exists(shared_ / "sayl.sync.snippets.v1.json"));
  EXPECT_EQ(store.data("sayl.sync.customRules.v1"), std::nullopt);

  KeyValueStore reopened(shared_);
  EXPECT_EQ(reopened.data("sayl.sync.snippets.v1"), value);
  reopened.remove("sayl.sync.snippets.v1");
  EXPECT_EQ(reopened.data("sayl.sync.snippets.v1"), std::nullopt);
  EXPECT_NO_THROW(reopened.remove("sayl.sync.snippets.v1"));
}

struct KeyCase {
  const char* name;
  std::string key;
  std::optional<std::string> fileName;
};

void PrintTo(const KeyCase& keyCase, std::ostream* out) { *out << keyCase.name; }

class KeyFileNameTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyFileNameTest, AKeyNamesOneFileInsideTheFolderAndBack) {
  const KeyCase& keyCase = GetParam();
  const std::optional<std::string> fileName = KeyValueStore::fileNameForKey(keyCase.key);
  EXPECT_EQ(fileName, keyCase.fileName);
  if (!fileName) return;
  EXPECT_EQ(fileName->find('/'), std::string::npos);
  EXPECT_NE(fileName->front(), '.');
  EXPECT_EQ(KeyValueStore::keyForFileName(*fileName), keyCase.key);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyFileNameTest,
    ::testing::Values(KeyCase{"Dotted", "sayl.sync.snippets.v1", "sayl.sync.snippets.v1.json"},
                      KeyCase{"ParentFolder", "../../etc/passwd", "%2E.%2F..%2Fetc%2Fpasswd.json"},
                      KeyCase{"AbsolutePath", "/etc/passwd", "%2Fetc%2Fpasswd.json"},
                      KeyCase{"DotAlone", ".", "%2E.json"},
                      KeyCase{"Hidden", ".hidden", "%2Ehidden.json"},
                      KeyCase{"PercentAndSpace", "a b%c", "a%20b%25c.json"},
                      KeyCase{"NotAscii", "caf\xC3\xA9", "caf%C3%A9.json"},
                      KeyCase{"Empty", "", std::nullopt},
                      KeyCase{"TooLongForAFileName", std::string(251, 'k'), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyValueStoreFileNames, NamesThisStoreDoesNotWriteHoldNoKey) {
  for (const std::string name : {".sayl.sync.snippets.v1.json.AbC123", "notes.txt", ".json",
                                 "a%2.json", "a%zz.json", "a%2e.json", "a b.json"}) {
    EXPECT_EQ(KeyValueStore::keyForFileName(name), std::nullopt) << name;
  }
}

TEST_F(KeyValueStoreTest, AKeyThatCannotNameAFileIsRefused) {
  KeyValueStore store(shared_);
  try {
    store.setData("", bytesOf("x"));
    FAIL() << "an empty key was stored";
  } catch (const StoreError& error) {
    EXPECT_EQ(error.kind(), StoreErrorKind::failed);
  }
  EXPECT_EQ(store.data(""), std::nullopt);
}

TEST_F(KeyValueStoreTest, ATraversingKeyStaysInsideTheFolder) {
  KeyValueStore store(shared_);
  store.setData("../escaped", bytesOf("x"));
  EXPECT_FALSE(fs::exists(root_ / "escaped.json"));
  EXPECT_EQ(store.data("../escaped"), bytesOf("x"));
  EXPECT_EQ(std::distance(fs::directory_iterator(shared_), fs::directory_iterator()), 1);
}

TEST_F(KeyValueStoreTest, AnotherStoreOnTheSharedFolderHearsOfAWriteAndTheWriterDoesNot) {
  KeyValueStore here(shared_);
  KeyValueStore there(shared_);
  ChangeLog hereLog(here);
  ChangeLog thereLog(there);

  here.setData("sayl.sync.snippets.v1", bytesOf("one"));
  ASSERT_TRUE(processEventsUntil([&] { return !thereLog.changes.empty(); }));
  EXPECT_EQ(thereLog.changes.front(), std::vector<std::string>{"sayl.sync.snippets.v1"});
  EXPECT_EQ(there.data("sayl.sync.snippets.v1"), bytesOf("one"));

  here.synchronize();
  settle();
  EXPECT_TRUE(hereLog.changes.empty());
}

TEST_F(KeyValueStoreTest, ADocumentRewrittenInPlaceOrRemovedByASyncServiceIsAnnounced) {
  KeyValueStore writer(shared_);
  writer.setData("sayl.sync.customRules.v1", bytesOf("old"));
  KeyValueStore store(shared_);
  ChangeLog log(store);
  KeyValueStore other(root_ / "elsewhere");
  other.setData("sayl.sync.customRules.v1", bytesOf("new"));

  // A sync service that truncates and writes the file it already has.
  fs::copy_file(root_ / "elsewhere" / "sayl.sync.customRules.v1.json",
                shared_ / "sayl.sync.customRules.v1.json", fs::copy_options::overwrite_existing);
  ASSERT_TRUE(processEventsUntil([&] { return !log.changes.empty(); }));
  EXPECT_EQ(log.changes.back(), std::vector<std::string>{"sayl.sync.customRules.v1"});
  EXPECT_EQ(store.data("sayl.sync.customRules.v1"), bytesOf("new"));

  log.changes.clear();
  fs::remove(shared_ / "sayl.sync.customRules.v1.json");
  ASSERT_TRUE(processEventsUntil([&] { return !log.changes.empty(); }));
  EXPECT_EQ(log.changes.back(), std::vector<std::string>{"sayl.sync.customRules.v1"});
  EXPECT_EQ(store.data("sayl.sync.customRules.v1"), std::nullopt);
}

TEST_F(KeyValueStoreTest, AnUnreadableDocumentReadsAsNoValueAndIsNotAnnounced) {
  KeyValueStore store(shared_);
  ChangeLog log(store);
  for (const std::string document :
       {"not json", R"({"key":"other","data":"eA=="})", R"({"key":"k","data":"***"})"}) {
    std::ofstream(shared_ / "k.json", std::ios::binary) << document;
    EXPECT_EQ(store.data("k"), std::nullopt) << document;
  }
  store.synchronize();
  settle();
  EXPECT_TRUE(log.changes.empty());
}

TEST_F(KeyValueStoreTest, AnEndedObservationHearsNothing) {
  KeyValueStore store(shared_);
  ChangeLog log(store);
  log.observation.reset();
  KeyValueStore(shared_).setData("k", bytesOf("v"));
  store.synchronize();
  settle();
  EXPECT_TRUE(log.changes.empty());
}

TEST_F(KeyValueStoreTest, AMovedStoreKeepsItsDocumentsInTheNewFolderAndHearsOnlyFromThere) {
  const fs::path chosen = root_ / "Sync" / "sayl";
  KeyValueStore(chosen).setData("there", bytesOf("waiting"));
  KeyValueStore store(shared_);
  store.setData("here", bytesOf("old"));
  ChangeLog log(store);

  store.moveTo(chosen);
  EXPECT_EQ(store.folder(), chosen);
  EXPECT_EQ(store.data("there"), bytesOf("waiting"));
  EXPECT_EQ(store.data("here"), std::nullopt);
  store.setData("here", bytesOf("new"));
  EXPECT_EQ(KeyValueStore(chosen).data("here"), bytesOf("new"));
  EXPECT_EQ(KeyValueStore(shared_).data("here"), bytesOf("old"));
  // What the new folder held is its state, not news.
  store.synchronize();
  settle();
  EXPECT_TRUE(log.changes.empty());

  KeyValueStore(shared_).setData("old folder", bytesOf("x"));
  KeyValueStore(chosen).setData("new folder", bytesOf("y"));
  ASSERT_TRUE(processEventsUntil([&] { return !log.changes.empty(); }));
  store.synchronize();
  settle();
  for (const std::vector<std::string>& keys : log.changes) {
    EXPECT_EQ(keys, std::vector<std::string>{"new folder"});
  }
}

TEST_F(KeyValueStoreTest, AMissingFolderChosenIsMadePrivate) {
  KeyValueStore store(shared_);
  store.moveTo(root_ / "made" / "sync");
  struct stat status {};
  ASSERT_EQ(stat((root_ / "made" / "sync").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(KeyValueStoreTest, TheFolderIsTheUsersChoiceWhenItIsAnAbsolutePath) {
  UserDefaults defaults(root_ / "defaults.json");
  const auto environment = [](const std::string& name) -> std::optional<std::string> {
    if (name == "XDG_DATA_HOME") return "/data";
    return std::nullopt;
  };
  EXPECT_EQ(KeyValueStore::folderFor(defaults, environment), fs::path("/data/sayl/sync"));
  defaults.set(KeyValueStore::folderKey, "relative/folder");
  EXPECT_EQ(KeyValueStore::folderFor(defaults, environment), fs::path("/data/sayl/sync"));
  defaults.set(KeyValueStore::folderKey, "/home/ann/Sync/sayl");
  EXPECT_EQ(KeyValueStore::folderFor(defaults, environment), fs::path("/home/ann/Sync/sayl"));
}

}  // namespace
}  // namespace platform::store
