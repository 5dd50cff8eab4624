#include "app/history/history_store_setup.h"

#include <sys/stat.h>

#include <QSignalSpy>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/history/history_manager.h"
#include "app/transcription/transcription_model.h"
#include "platform/log/capture_sink.h"
#include "platform/store/key_value_store.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/temporary_folder.h"

namespace sayl {
namespace {

namespace fs = std::filesystem;

// 2026-03-01T14:05:09Z.
const Date kNow = dateFromSecondsSince1970(1'772'373'909.75);
const TranscriptionModel kModel{"parakeet", TranscriptionProvider::corvane};

std::string contentsOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::vector<std::string> messages(const platform::log::ScopedCaptureSink& sink) {
  std::vector<std::string> texts;
  for (const auto& record : sink.records()) texts.push_back(record.message);
  return texts;
}

bool containsMessageStartingWith(const std::vector<std::string>& texts, const std::string& start) {
  return std::ranges::any_of(texts,
                             [&start](const std::string& text) { return text.starts_with(start); });
}

class HistoryStoreSetupTest : public ::testing::Test {
 protected:
  HistoryStoreSetupTest() : defaults_(folder_.path() / "defaults.json"), manager_(defaults_) {}

  fs::path support() const { return folder_.path() / "sayl"; }
  std::unique_ptr<HistoryContainer> make(bool underTestHarness = false) {
    return makeHistoryContainer(manager_, HistoryStoreLocation{support(), underTestHarness},
                                [] { return kNow; });
  }
  void saveOne(HistoryContainer& container) {
    manager_.saveToHistory("hello", kModel, true, std::nullopt, 1, container.mainContext());
  }

  platform::testing::TemporaryFolder folder_;
  platform::store::UserDefaults defaults_;
  HistoryManager manager_;
};

TEST_F(HistoryStoreSetupTest, OpensTheStoreOnDiskAndStaysHealthy) {
  {
    auto container = make();
    EXPECT_FALSE(container->isInMemory());
    saveOne(*container);
  }
  auto reopened = make();
  EXPECT_EQ(reopened->mainContext().fetchAll().size(), 1u);
  EXPECT_EQ(manager_.storageState(), HistoryStorageState::healthy);
  EXPECT_TRUE(fs::exists(support() / "default.store"));
  EXPECT_TRUE(fs::exists(support() / "default.store-wal"));
}

TEST_F(HistoryStoreSetupTest, UnderATestHarnessTheStoreLivesInMemory) {
  auto container = make(true);
  EXPECT_TRUE(container->isInMemory());
  EXPECT_EQ(manager_.storageState(), HistoryStorageState::healthy);
  EXPECT_FALSE(fs::exists(support() / "default.store"));
}

TEST_F(HistoryStoreSetupTest, ACorruptStoreIsSetAsideWithItsCompanionsAndAFreshOneOpens) {
  fs::create_directories(support());
  const std::string garbage(8192, '\x5A');
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::ofstream(support() / (std::string("default.store") + suffix), std::ios::binary)
        << garbage << suffix;
  }
  platform::log::ScopedCaptureSink sink;
  QSignalSpy stateChanges(&manager_, &HistoryManager::storageStateChanged);

  auto container = make();

  EXPECT_FALSE(container->isInMemory());
  EXPECT_EQ(manager_.storageState(), HistoryStorageState::resetFromUnreadableStore);
  EXPECT_EQ(stateChanges.count(), 1);
  const std::string setAside = "default.store.unreadable-2026-03-01T14-05-09Z";
  for (const char* suffix : {"", "-wal", "-shm"}) {
    EXPECT_EQ(contentsOf(support() / (setAside + suffix)), garbage + suffix) << suffix;
  }
  saveOne(*container);
  EXPECT_EQ(container->mainContext().fetchAll().size(), 1u);
  const auto texts = messages(sink);
  EXPECT_TRUE(
      containsMessageStartingWith(texts, "History store failed to open; setting it aside: "));
  EXPECT_TRUE(
      containsMessageStartingWith(texts, "Set aside default.store-wal as " + setAside + "-wal"));
}

TEST_F(HistoryStoreSetupTest, AStoreWithDamagedPagesIsSetAsideByteForByte) {
  {
    auto container = make();
    for (int index = 0; index < 200; ++index) saveOne(*container);
  }
  const fs::path store = support() / "default.store";
  std::string damaged = contentsOf(store);
  ASSERT_GT(damaged.size(), 3u * 4096);
  // Past the header page: the records' pages.
  std::fill(damaged.begin() + 4096 + 8, damaged.begin() + 3 * 4096, '\xEE');
  std::ofstream(store, std::ios::binary | std::ios::trunc) << damaged;

  auto container = make();

  EXPECT_EQ(manager_.storageState(), HistoryStorageState::resetFromUnreadableStore);
  EXPECT_EQ(contentsOf(support() / "default.store.unreadable-2026-03-01T14-05-09Z"), damaged);
  EXPECT_TRUE(container->mainContext().fetchAll().empty());
}

TEST_F(HistoryStoreSetupTest, AFolderThatCannotBeMadeLeavesAStoreInMemory) {
  std::ofstream(support(), std::ios::binary) << "a file where the folder should be";
  platform::log::ScopedCaptureSink sink;

  auto container = make();

  EXPECT_TRUE(container->isInMemory());
  EXPECT_EQ(manager_.storageState(), HistoryStorageState::inMemoryOnly);
  saveOne(*container);
  EXPECT_EQ(container->mainContext().fetchAll().size(), 1u);
  EXPECT_TRUE(containsMessageStartingWith(messages(sink),
                                          "Fresh history store failed too; using memory only: "));
}

TEST_F(HistoryStoreSetupTest, SettingAsideNeverReplacesAFileSetAsideBefore) {
  fs::create_directories(support());
  const std::string setAside = "default.store.unreadable-2026-03-01T14-05-09Z";
  std::ofstream(support() / setAside, std::ios::binary) << "set aside earlier";
  std::ofstream(support() / "default.store", std::ios::binary) << "unreadable now";
  platform::log::ScopedCaptureSink sink;

  setAsideHistoryStore(support(), kNow);

  EXPECT_EQ(contentsOf(support() / setAside), "set aside earlier");
  EXPECT_EQ(contentsOf(support() / "default.store"), "unreadable now");
  EXPECT_TRUE(containsMessageStartingWith(messages(sink), "Could not set aside default.store: "));
}

unsigned modeOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// A desktop session's usual mask, under which a folder made plainly is 0755 and a file 0644.
class SessionMask {
 public:
  SessionMask() : saved_(::umask(022)) {}
  ~SessionMask() { ::umask(saved_); }

 private:
  mode_t saved_;
};

// The store holds every transcript: its folder and its files are the user's alone, whichever
// part of the application made the folder and whatever an earlier version left behind.
TEST_F(HistoryStoreSetupTest, TheStoreAndItsFolderAreTheUsersAloneWhoeverMadeTheFolder) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& folder)> before;
  };
  const Case cases[] = {
      {"nothing yet", [](const fs::path&) {}},
      {"the sync store first",
       [](const fs::path& folder) { platform::store::KeyValueStore sync(folder / "sync"); }},
      {"a plain folder", [](const fs::path& folder) { fs::create_directories(folder); }},
      {"an earlier version's readable store",
       [this](const fs::path& folder) {
         fs::create_directories(folder);
         {
           auto container = HistoryContainer::openFile(folder);
           saveOne(*container);
         }
         fs::permissions(folder, fs::perms(0755));
         fs::permissions(folder / "default.store", fs::perms(0644));
       }},
  };
  const SessionMask mask;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const fs::path folder = folder_.path() / test.name / "sayl";
    test.before(folder);

    auto container = HistoryContainer::openFile(folder);
    saveOne(*container);

    EXPECT_EQ(modeOf(folder), 0700u);
    for (const char* suffix : {"", "-wal", "-shm"}) {
      EXPECT_EQ(modeOf(folder / (std::string("default.store") + suffix)), 0600u) << suffix;
    }
  }
}

TEST_F(HistoryStoreSetupTest, StoreFilesSetAsideAreTheUsersAlone) {
  const SessionMask mask;
  fs::create_directories(support());
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const fs::path file = support() / (std::string("default.store") + suffix);
    std::ofstream(file, std::ios::binary) << "unreadable";
    fs::permissions(file, fs::perms(0644));
  }

  setAsideHistoryStore(support(), kNow);

  for (const char* suffix : {"", "-wal", "-shm"}) {
    EXPECT_EQ(
        modeOf(support() / (std::string("default.store.unreadable-2026-03-01T14-05-09Z") + suffix)),
        0600u)
        << suffix;
  }
}

TEST_F(HistoryStoreSetupTest, SettingAsideWithNoStoreMovesNothing) {
  platform::log::ScopedCaptureSink sink;
  setAsideHistoryStore(support(), kNow);
  EXPECT_FALSE(fs::exists(support()));
  EXPECT_TRUE(messages(sink).empty());
}

}  // namespace
}  // namespace sayl
