#include "app/shell/app_dependencies.h"

#include <QDir>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/dictation/desktop_live_typing_output.h"
#include "app/dictation/dictation_coordinator.h"
#include "app/dictation/permissions_manager.h"
#include "app/dictation/updater_manager.h"
#include "app/history/history_container.h"
#include "app/history/history_manager.h"
#include "app/history/history_storage_state.h"
#include "app/recording/recording_controller.h"
#include "app/settings/settings_manager.h"
#include "app/shell/testing/app_dependencies_platform.h"
#include "platform/async/testing/virtual_time.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/temporary_folder.h"

namespace sayl {
namespace {

namespace fs = std::filesystem;

using platform::testing::ScopedEnvironment;

class AppDependenciesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    deps.reset();
    platform::async::testing::settle();
  }

  AppDependencies& build(bool isRunningTests) {
    deps = std::make_unique<AppDependencies>(doubles.make(isRunningTests));
    platform::async::testing::settle();
    return *deps;
  }

  testing::AppTestPlatform doubles;
  std::unique_ptr<AppDependencies> deps;
};

TEST_F(AppDependenciesTest, UnderATestHarnessTheHistoryIsInMemoryAndTheUpdaterIdle) {
  AppDependencies& graph = build(true);

  EXPECT_TRUE(graph.modelContainer().isInMemory());
  EXPECT_FALSE(fs::exists(doubles.applicationSupport() / HistoryContainer::storeFileName));
  EXPECT_EQ(graph.historyManager().storageState(), HistoryStorageState::healthy);
  ASSERT_NE(doubles.updater, nullptr);
  EXPECT_EQ(doubles.updater->starts, 0);
  // Construction starts nothing of the pipeline: no indicator, no key source.
  EXPECT_EQ(doubles.indicatorWindowsMade, 0);
  EXPECT_EQ(doubles.keySource->startCount(), 0);
}

TEST_F(AppDependenciesTest, TheCoordinatorSharesTheGraphsServicesAndHistoryContainer) {
  AppDependencies& graph = build(true);
  DictationCoordinator& coordinator = graph.dictationCoordinator();

  EXPECT_EQ(&coordinator.modelContainer(), &graph.modelContainer());
  EXPECT_EQ(&coordinator.recordingController(), &graph.recordingController());
  EXPECT_EQ(&coordinator.settings(), &graph.settings());
  EXPECT_EQ(&coordinator.historyManager(), &graph.historyManager());
  EXPECT_EQ(&coordinator.hotkeyMonitor(), &graph.hotkeyMonitor());
  EXPECT_EQ(coordinator.timeouts().processing, std::chrono::seconds(90));
  EXPECT_EQ(coordinator.timeouts().audioCall, std::chrono::seconds(10));
  EXPECT_EQ(coordinator.timeouts().modelLoad, std::chrono::seconds(600));
  // The recording controller owns the recorder and the service the platform made for it.
  EXPECT_EQ(&graph.recordingController().audioRecorder(), doubles.recorder);
  EXPECT_EQ(&graph.recordingController().transcriptionService(), doubles.service);
  ASSERT_NE(graph.liveTypingOutput(), nullptr);
  EXPECT_EQ(coordinator.liveTypingOutput(),
            static_cast<LiveTypingOutput*>(graph.liveTypingOutput()));
}

TEST_F(AppDependenciesTest, ThePartsAreMadeInOrderWithThePermissionsReadBeforeTheUpdater) {
  AppDependencies& graph = build(true);

  EXPECT_EQ(doubles.madeInOrder,
            (std::vector<std::string>{"recorder", "transcriptionService", "updater"}));
  EXPECT_GE(doubles.microphoneReadsAtUpdater, 1);
  EXPECT_EQ(graph.permissions().microphone(), PermissionsManager::Status::granted);
}

TEST_F(AppDependenciesTest, OutsideATestHarnessTheHistoryIsOnDiskAndTheUpdaterStarts) {
  AppDependencies& graph = build(false);

  EXPECT_FALSE(graph.modelContainer().isInMemory());
  EXPECT_TRUE(fs::exists(doubles.applicationSupport() / HistoryContainer::storeFileName));
  EXPECT_EQ(graph.historyManager().storageState(), HistoryStorageState::healthy);
  EXPECT_EQ(doubles.updater->starts, 1);
}

TEST_F(AppDependenciesTest, TheUpdatersAvailabilityReachesTheManager) {
  AppDependencies& graph = build(false);
  EXPECT_FALSE(graph.updaterManager().canCheckForUpdates());

  doubles.updater->setCanCheck(true);

  EXPECT_TRUE(graph.updaterManager().canCheckForUpdates());
}

// The history store's fallbacks, as the graph meets them.
struct StoreCase {
  const char* name;
  // Prepares the data folder before the graph is built.
  void (*prepare)(const fs::path& applicationSupport);
  HistoryStorageState state;
  bool inMemory;

  friend void PrintTo(const StoreCase& c, std::ostream* os) { *os << c.name; }
};

void corruptStoreWithoutWal(const fs::path& folder) {
  fs::create_directories(folder);
  std::ofstream(folder / "default.store", std::ios::binary) << std::string(4096, 'x');
  std::ofstream(folder / "default.store-shm", std::ios::binary) << "not an index";
}

void folderIsAFile(const fs::path& folder) {
  fs::create_directories(folder.parent_path());
  std::ofstream(folder) << "a file where the data folder belongs";
}

class AppDependenciesStoreTest : public AppDependenciesTest,
                                 public ::testing::WithParamInterface<StoreCase> {};

TEST_P(AppDependenciesStoreTest, AStoreThatCannotOpenFallsBack) {
  GetParam().prepare(doubles.applicationSupport());

  AppDependencies& graph = build(false);

  EXPECT_EQ(graph.historyManager().storageState(), GetParam().state);
  EXPECT_EQ(graph.modelContainer().isInMemory(), GetParam().inMemory);
}

INSTANTIATE_TEST_SUITE_P(
    Fallbacks, AppDependenciesStoreTest,
    ::testing::Values(StoreCase{"UnreadableStoreIsSetAside", corruptStoreWithoutWal,
                                HistoryStorageState::resetFromUnreadableStore, false},
                      StoreCase{"NoStoreOnDiskKeepsItInMemory", folderIsAFile,
                                HistoryStorageState::inMemoryOnly, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppDependenciesTest, AnUnreadableStoreIsKeptUnderItsSetAsideName) {
  corruptStoreWithoutWal(doubles.applicationSupport());

  build(false);

  int setAside = 0;
  for (const auto& entry : fs::directory_iterator(doubles.applicationSupport())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("default.store.unreadable-")) ++setAside;
  }
  // The store and its index; there was no write-ahead log to move.
  EXPECT_EQ(setAside, 2);
}

TEST_F(AppDependenciesTest, XdgCacheHomeIsReplacedEvenWhenAlreadySet) {
  ScopedEnvironment cache("XDG_CACHE_HOME", "/somewhere/else");

  build(true);

  EXPECT_EQ(std::string(std::getenv("XDG_CACHE_HOME")), doubles.cachesFolder().string());
}

// Qt and Mesa write their caches under XDG_CACHE_HOME long after a graph was made: once the test
// platform's folder is gone, a cache written must not make it anew.
TEST(AppTestPlatformTest, TheCachesFolderIsNamedNoLongerThanThePlatformLives) {
  const platform::testing::TemporaryFolder before;
  const ScopedEnvironment cache("XDG_CACHE_HOME", before.path().string());
  fs::path root;
  {
    testing::AppTestPlatform doubles;
    root = doubles.root.path();
    auto graph = std::make_unique<AppDependencies>(doubles.make(true));
    platform::async::testing::settle();
    EXPECT_EQ(std::string(std::getenv("XDG_CACHE_HOME")), doubles.cachesFolder().string());
    graph.reset();
    platform::async::testing::settle();
  }

  EXPECT_EQ(std::string(std::getenv("XDG_CACHE_HOME")), before.path().string());
  QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
  EXPECT_FALSE(fs::exists(root));
}

struct CachesCase {
  const char* name;
  std::optional<std::string> xdgCacheHome;
  std::string expected;

  friend void PrintTo(const CachesCase& c, std::ostream* os) { *os << c.name; }
};

class UserCachesFolderTest : public ::testing::TestWithParam<CachesCase> {};

TEST_P(UserCachesFolderTest, FollowsTheXdgRules) {
  ScopedEnvironment home("HOME", "/home/someone");
  ScopedEnvironment cache("XDG_CACHE_HOME", GetParam().xdgCacheHome);

  EXPECT_EQ(userCachesFolder(), fs::path(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Environments, UserCachesFolderTest,
                         ::testing::Values(CachesCase{"Absolute", "/var/cache/me", "/var/cache/me"},
                                           CachesCase{"Relative", "cache", "/home/someone/.cache"},
                                           CachesCase{"Unset", std::nullopt,
                                                      "/home/someone/.cache"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sayl
