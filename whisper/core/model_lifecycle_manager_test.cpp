#include "whisper/core/model_lifecycle_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "whisper/core/logging.h"

namespace model_lifecycle_manager_test {
namespace {

namespace fs = std::filesystem;
using ferrowind::FerrowindCoreError;
using ferrowind::ModelManager;
using ferrowind::ModelState;
using Change = std::pair<ModelState, ModelState>;

class FakeLoader final : public ferrowind::ModelLoader {
 public:
  std::optional<fs::path> modelFolder() const override { return folder; }
  fs::path download(const ferrowind::ModelDownloader&, const Progress&) override {
    ++downloads;
    std::unique_lock lock(gateMutex);
    gateOpened.wait(lock, [&] { return gateOpen; });
    if (failDownload) throw std::runtime_error("no network");
    return "/downloaded";
  }
  void load(const fs::path& path, bool prewarm) override {
    ++loads;
    loadedFrom = path;
    lastPrewarm = prewarm;
    if (failLoad) throw std::runtime_error("broken model");
  }
  void unload() override { ++unloads; }

  void openGate() {
    {
      const std::lock_guard lock(gateMutex);
      gateOpen = true;
    }
    gateOpened.notify_all();
  }

  std::optional<fs::path> folder;
  std::atomic<int> downloads{0};
  std::atomic<int> loads{0};
  int unloads = 0;
  fs::path loadedFrom;
  bool lastPrewarm = false;
  bool failDownload = false;
  bool failLoad = false;
  std::mutex gateMutex;
  std::condition_variable gateOpened;
  bool gateOpen = true;
};

class ModelManagerTest : public ::testing::Test {
 protected:
  ModelManagerTest() : manager(loader, ferrowind::ModelDownloader({})) {
    manager.setModelStateCallback([this](ModelState previous, ModelState current) {
      changes.emplace_back(previous, current);
    });
  }

  FakeLoader loader;
  ModelManager manager;
  std::vector<Change> changes;
};

TEST_F(ModelManagerTest, AGivenFolderIsUsedWithoutDownloading) {
  loader.folder = "/models";
  manager.downloadModels();
  EXPECT_EQ(loader.downloads, 0);
  EXPECT_EQ(manager.modelPath(), fs::path("/models"));
  EXPECT_EQ(changes, (std::vector<Change>{{ModelState::unloaded, ModelState::downloaded}}));
}

TEST_F(ModelManagerTest, PrewarmLoadAndUnloadWalkTheStates) {
  manager.prewarmModels();
  manager.loadModels();
  manager.loadModels();  // already loaded: nothing
  manager.unloadModels();
  manager.unloadModels();  // unloaded: nothing
  EXPECT_EQ(changes, (std::vector<Change>{{ModelState::unloaded, ModelState::downloading},
                                          {ModelState::downloading, ModelState::downloaded},
                                          {ModelState::downloaded, ModelState::prewarming},
                                          {ModelState::prewarming, ModelState::prewarmed},
                                          {ModelState::prewarmed, ModelState::loading},
                                          {ModelState::loading, ModelState::loaded},
                                          {ModelState::loaded, ModelState::unloading},
                                          {ModelState::unloading, ModelState::unloaded}}));
  EXPECT_EQ(loader.loadedFrom, fs::path("/downloaded"));
  EXPECT_EQ(loader.loads, 2);
  EXPECT_EQ(loader.unloads, 1);
}

TEST_F(ModelManagerTest, WrongStatesAreRefusedWithTheirDescription) {
  struct Case {
    ModelState state;
    bool prewarm;
    const char* message;
  };
  const Case cases[] = {
      {ModelState::loaded, true, "Cannot prewarm in state: Loaded"},
      {ModelState::prewarming, false, "Cannot load in state: Specializing"},
      {ModelState::downloading, false, "Cannot load in state: Downloading"},
  };
  manager.setModelPath("/somewhere");
  for (const Case& c : cases) {
    manager.setModelState(c.state);
    try {
      if (c.prewarm) {
        manager.prewarmModels();
      } else {
        manager.loadModels();
      }
      ADD_FAILURE() << c.message;
    } catch (const FerrowindCoreError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
    EXPECT_EQ(manager.modelState(), c.state);
  }
  ModelManager pathless(loader, ferrowind::ModelDownloader({}));
  pathless.setModelState(ModelState::downloaded);
  EXPECT_THROW(pathless.loadModels(), FerrowindCoreError);
}

TEST_F(ModelManagerTest, AFailedStepGoesBackToUnloadedAndPassesTheError) {
  loader.failLoad = true;
  EXPECT_THROW(manager.loadModels(), std::runtime_error);
  EXPECT_EQ(manager.modelState(), ModelState::unloaded);
  loader.failLoad = false;
  loader.failDownload = true;
  EXPECT_THROW(manager.downloadModels(), std::runtime_error);
  EXPECT_EQ(manager.modelState(), ModelState::unloaded);
  // Writing the same state reports nothing.
  changes.clear();
  manager.setModelState(ModelState::unloaded);
  EXPECT_TRUE(changes.empty());
}

TEST_F(ModelManagerTest, ConcurrentLoadIfNeededRunsOneDownloadAndLoad) {
  loader.gateOpen = false;
  std::vector<std::thread> callers;
  for (int i = 0; i < 4; ++i) callers.emplace_back([this] { manager.loadIfNeeded(); });
  loader.openGate();
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(loader.downloads, 1);
  EXPECT_EQ(loader.loads, 1);
  EXPECT_TRUE(manager.isLoaded());
}

TEST_F(ModelManagerTest, AFailedLoadIfNeededFailsItsCallerAndTheNextCallTriesAgain) {
  loader.failLoad = true;
  EXPECT_THROW(manager.loadIfNeeded(), std::runtime_error);
  loader.failLoad = false;
  manager.loadIfNeeded();
  EXPECT_EQ(loader.downloads, 2);
  EXPECT_TRUE(manager.isLoaded());
}

TEST(ModelStateDescription, NamesAndBusyStates) {
  EXPECT_EQ(ferrowind::description(ModelState::prewarming), "Specializing");
  EXPECT_EQ(ferrowind::description(ModelState::prewarmed), "Specialized");
  EXPECT_TRUE(ferrowind::isBusy(ModelState::downloading));
  EXPECT_FALSE(ferrowind::isBusy(ModelState::downloaded));
}

}  // namespace
}  // namespace model_lifecycle_manager_test
