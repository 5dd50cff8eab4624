#include "platform/store/key_value_store.h"

#include <QCoreApplication>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock/virtual_clock.h"
#include "platform/store/deferred_writer.h"
#include "platform/store/store_error.h"
#include "platform/store/testing/test_disk.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/bytes.h"
#include "platform/testing/event_wait.h"
#include "platform/testing/file_replacements.h"
#include "platform/testing/temporary_folder.h"
#include "platform/testing/wait_until.h"

namespace platform::store {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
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
            [this](const KeyValueStore::ExternalChange& change) { changes.push_back(change); })) {}
  std::vector<KeyValueStore::ExternalChange> changes;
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
  EXPECT_EQ(thereLog.changes.front().changedKeys,
            std::vector<std::string>{"sayl.sync.snippets.v1"});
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
  EXPECT_EQ(log.changes.back().changedKeys, std::vector<std::string>{"sayl.sync.customRules.v1"});
  EXPECT_EQ(store.data("sayl.sync.customRules.v1"), bytesOf("new"));

  log.changes.clear();
  fs::remove(shared_ / "sayl.sync.customRules.v1.json");
  ASSERT_TRUE(processEventsUntil([&] { return !log.changes.empty(); }));
  EXPECT_EQ(log.changes.back().changedKeys, std::vector<std::string>{"sayl.sync.customRules.v1"});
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
  for (const KeyValueStore::ExternalChange& change : log.changes) {
    EXPECT_EQ(change.changedKeys, std::vector<std::string>{"new folder"});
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

constexpr clock::Duration kDelay = 500ms;
const std::string kKey = "sayl.sync.snippets.v1";

// A store on a shared folder that writes behind its changes on a virtual clock, onto a disk the
// test can make fail or hold, with the writes of the folder's documents counted as they reach
// the disk, and another machine's store on the same folder, which writes at once.
class KeyValueStoreWriteBehindTest : public ::testing::Test {
 protected:
  void TearDown() override { disk_.releaseAll(); }

  static fs::path made(const fs::path& folder) {
    fs::create_directories(folder);
    return folder;
  }

  std::unique_ptr<KeyValueStore> behindStore() {
    return std::make_unique<KeyValueStore>(shared_, WriteBehind{clock_, kDelay, disk_.writer()});
  }
  int writes() { return replacements_.count(*KeyValueStore::fileNameForKey(kKey)); }
  ::testing::AssertionResult writesReach(int count) {
    return platform::testing::pollUntil([&] { return writes() >= count; },
                                        std::to_string(count) + " writes of the document");
  }
  // Moves the clock to the writer's next try once it is set: a failed write sets its retry on the
  // writer's thread, after the write returned. A retry never waits beyond a minute.
  ::testing::AssertionResult advanceToTheNextTry() {
    const auto set = platform::testing::pollUntil(
        [&] { return clock_.nextAlarmDeadline().has_value(); }, "the next try to be set");
    if (!set) return set;
    const clock::Instant next = *clock_.nextAlarmDeadline();
    if (next - clock_.now() > std::chrono::minutes(1)) {
      return ::testing::AssertionFailure() << "the next try waits beyond a minute";
    }
    clock_.advanceTo(next);
    return ::testing::AssertionSuccess();
  }
  // What the folder itself holds, read past any store's waiting writes.
  std::optional<std::vector<std::uint8_t>> onDisk(const fs::path& folder) {
    return KeyValueStore(folder).data(kKey);
  }

  platform::testing::TemporaryFolder folder_;
  const fs::path shared_ = made(folder_ / "shared");
  platform::testing::FileReplacements replacements_{shared_};
  clock::VirtualClock clock_;
  testing::TestDisk disk_;
};

TEST_F(KeyValueStoreWriteBehindTest, ARunOfValuesWithinTheDelayIsOneWriteOfTheLast) {
  const auto store = behindStore();
  ChangeLog ownLog(*store);
  KeyValueStore elsewhere(shared_);
  ChangeLog elsewhereLog(elsewhere);
  for (int value = 1; value <= 50; ++value) {
    store->setData(kKey, bytesOf(std::to_string(value)));
    EXPECT_EQ(store->data(kKey), bytesOf(std::to_string(value)));
    clock_.advance(5ms);
  }
  // Looking at the folder before the write lands finds the old state there: not a change from
  // elsewhere to announce.
  store->synchronize();
  settle();
  EXPECT_EQ(writes(), 0);
  EXPECT_EQ(onDisk(shared_), std::nullopt);

  clock_.advance(kDelay);
  ASSERT_TRUE(writesReach(1));
  EXPECT_EQ(onDisk(shared_), bytesOf("50"));
  ASSERT_TRUE(platform::testing::waitUntil([&] { return !elsewhereLog.changes.empty(); },
                                           "the other store to hear of the write"));
  EXPECT_EQ(elsewhereLog.changes.back().changedKeys, std::vector<std::string>{kKey});
  store->synchronize();
  settle();
  EXPECT_TRUE(ownLog.changes.empty());
  EXPECT_EQ(writes(), 1);
}

TEST_F(KeyValueStoreWriteBehindTest, AWaitingWriteLandsAtOnceWhenFlushedOrWhenTheStoreEnds) {
  struct Ending {
    const char* name;
    std::function<void(std::unique_ptr<KeyValueStore>&)> end;
  };
  const std::vector<Ending> endings = {
      {"flushed", [](auto& store) { store->flush(); }},
      {"ended", [](auto& store) { store.reset(); }},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    auto store = behindStore();
    store->setData(kKey, bytesOf(ending.name));
    EXPECT_NE(onDisk(shared_), bytesOf(ending.name));
    ending.end(store);
    EXPECT_EQ(onDisk(shared_), bytesOf(ending.name));
  }
}

// Another machine's document lands while this one's write still waits: it stands, as it would
// had this write been made at once and that one after it.
TEST_F(KeyValueStoreWriteBehindTest, AChangeFromElsewhereReplacesAWriteStillWaiting) {
  struct Arrival {
    const char* name;
    std::function<void(KeyValueStore& elsewhere)> arrive;
    std::optional<std::vector<std::uint8_t>> standing;
  };
  const std::vector<Arrival> arrivals = {
      {"rewritten", [](KeyValueStore& elsewhere) { elsewhere.setData(kKey, bytesOf("theirs")); },
       bytesOf("theirs")},
      {"removed", [](KeyValueStore& elsewhere) { elsewhere.remove(kKey); }, std::nullopt},
  };
  for (const Arrival& arrival : arrivals) {
    SCOPED_TRACE(arrival.name);
    KeyValueStore elsewhere(shared_);
    elsewhere.setData(kKey, bytesOf("before"));
    const auto store = behindStore();
    ChangeLog log(*store);
    store->setData(kKey, bytesOf("mine"));
    store->setData("other", bytesOf("mine too"));
    arrival.arrive(elsewhere);
    ASSERT_TRUE(platform::testing::waitUntil([&] { return !log.changes.empty(); },
                                             "the change from elsewhere"));
    EXPECT_EQ(log.changes.back().changedKeys, std::vector<std::string>{kKey});
    EXPECT_EQ(log.changes.back().replacedWrites, std::vector<std::string>{kKey});
    EXPECT_EQ(store->data(kKey), arrival.standing);

    // Only the write of the other key is left to land.
    store->flush();
    EXPECT_EQ(onDisk(shared_), arrival.standing);
    EXPECT_EQ(KeyValueStore(shared_).data("other"), bytesOf("mine too"));
  }
}

TEST_F(KeyValueStoreWriteBehindTest, AMoveWritesTheWaitingValuesToTheFolderTheyWereSetFor) {
  const fs::path chosen = folder_ / "chosen";
  const auto store = behindStore();
  store->setData(kKey, bytesOf("before the move"));
  store->moveTo(chosen);
  EXPECT_EQ(onDisk(shared_), bytesOf("before the move"));
  EXPECT_EQ(store->data(kKey), std::nullopt);
  EXPECT_EQ(onDisk(chosen), std::nullopt);
}

// The disk refuses a write and then takes one: the value set here stands meanwhile, in the
// store and against a look at the folder, which still holds the old document, and it lands on
// the retry.
TEST_F(KeyValueStoreWriteBehindTest, AFailedWriteIsKeptThroughALookAtTheFolderAndLandsOnItsRetry) {
  KeyValueStore(shared_).setData(kKey, bytesOf("before"));
  const int before = writes();
  const auto store = behindStore();
  ChangeLog log(*store);
  disk_.setFailing(true);
  store->setData(kKey, bytesOf("mine"));
  clock_.advance(kDelay);
  ASSERT_TRUE(disk_.refusedWritesReach(1));

  store->synchronize();
  settle();
  EXPECT_TRUE(log.changes.empty()) << "the old document was taken for a change from elsewhere";
  EXPECT_EQ(store->data(kKey), bytesOf("mine"));
  EXPECT_EQ(onDisk(shared_), bytesOf("before"));

  disk_.setFailing(false);
  ASSERT_TRUE(advanceToTheNextTry());
  ASSERT_TRUE(writesReach(before + 1));
  EXPECT_EQ(onDisk(shared_), bytesOf("mine"));
  store->synchronize();
  settle();
  EXPECT_TRUE(log.changes.empty());
}

// A write the user asks for at once takes what a failed write left for its retry, without
// waiting for it.
TEST_F(KeyValueStoreWriteBehindTest, AFlushWritesAtOnceWhatAFailedWriteLeftForItsRetry) {
  const auto store = behindStore();
  disk_.setFailing(true);
  store->setData(kKey, bytesOf("saved"));
  clock_.advance(kDelay);
  ASSERT_TRUE(disk_.refusedWritesReach(1));
  disk_.setFailing(false);
  store->flush();
  EXPECT_EQ(onDisk(shared_), bytesOf("saved"));
}

// Writes that keep failing are told, with the disk's reason, until one lands; nothing set in
// the meantime is lost.
TEST_F(KeyValueStoreWriteBehindTest, WritesThatKeepFailingAreToldUntilOneLands) {
  const auto store = behindStore();
  std::atomic<int> told = 0;
  const auto observation = store->observeWriteProblem([&told] { ++told; });
  disk_.setFailing(true);
  store->setData(kKey, bytesOf("kept"));
  clock_.advance(kDelay);
  for (int failure = 1; failure <= DeferredWriter::failuresBeforeProblem; ++failure) {
    ASSERT_TRUE(disk_.refusedWritesReach(failure));
    if (failure < DeferredWriter::failuresBeforeProblem) {
      EXPECT_EQ(store->writeProblem(), std::nullopt) << "after failure " << failure;
      ASSERT_TRUE(advanceToTheNextTry());
    }
  }
  ASSERT_TRUE(platform::testing::pollUntil([&] { return told == 1; }, "the problem to be told"));
  const std::optional<std::string> problem = store->writeProblem();
  ASSERT_TRUE(problem);
  EXPECT_NE(problem->find("No space left on device"), std::string::npos) << *problem;

  disk_.setFailing(false);
  ASSERT_TRUE(advanceToTheNextTry());
  ASSERT_TRUE(writesReach(1));
  ASSERT_TRUE(platform::testing::pollUntil([&] { return told == 2; }, "the problem to be gone"));
  EXPECT_EQ(store->writeProblem(), std::nullopt);
  EXPECT_EQ(onDisk(shared_), bytesOf("kept"));
}

// A value set while the write of the one before it is on its way: once that write is in the
// folder, its document is this store's own, and the newer value still waits to go over it, so
// a look at the folder in between finds no change from elsewhere.
TEST_F(KeyValueStoreWriteBehindTest, AValueSetWhileItsWriteIsUnderWayLandsAfterIt) {
  const std::string other = "a-key-written-first";
  const auto store = behindStore();
  ChangeLog log(*store);
  disk_.hold(*KeyValueStore::fileNameForKey(kKey));
  store->setData(kKey, bytesOf("first"));
  clock_.advance(kDelay);
  ASSERT_TRUE(disk_.heldWriteWaits());

  store->setData(kKey, bytesOf("second"));
  // The next round writes this key before kKey's; held, it keeps that round from kKey while
  // the folder is looked at.
  store->setData(other, bytesOf("x"));
  disk_.hold(*KeyValueStore::fileNameForKey(other));
  disk_.release();
  ASSERT_TRUE(writesReach(1));
  clock_.advance(kDelay);
  ASSERT_TRUE(disk_.heldWriteWaits());
  EXPECT_EQ(onDisk(shared_), bytesOf("first"));

  store->synchronize();
  settle();
  EXPECT_TRUE(log.changes.empty()) << "this store's own write was taken for a change";
  EXPECT_EQ(store->data(kKey), bytesOf("second"));

  disk_.release();
  ASSERT_TRUE(writesReach(2));
  EXPECT_EQ(onDisk(shared_), bytesOf("second"));
}

}  // namespace
}  // namespace platform::store
