#include "app/dictation/updater_manager.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/dictation/installation_updater.h"
#include "platform/testing/temporary_folder.h"

namespace sayl {
namespace {

class ScriptedUpdater final : public SoftwareUpdater {
 public:
  void start() override { started = true; }
  bool checksByItself() const override { return true; }
  bool canCheckForUpdates() const override { return canCheck; }
  void observeCanCheckForUpdates(CanCheckObserver observer) override {
    observers.push_back(observer);
    observer(canCheck);
  }
  bool automaticallyChecksForUpdates() const override { return automatic; }
  void setAutomaticallyChecksForUpdates(bool checks) override {
    automatic = checks;
    automaticWrites.push_back(checks);
  }
  void checkForUpdates() override {}

  void publishCanCheck(bool value) {
    canCheck = value;
    for (const auto& observer : observers) observer(value);
  }

  bool started = false;
  bool canCheck = false;
  bool automatic = true;
  std::vector<bool> automaticWrites;
  std::vector<CanCheckObserver> observers;
};

TEST(UpdaterManagerTest, UnderATestHarnessTheUpdaterIsNotStarted) {
  auto updater = std::make_shared<ScriptedUpdater>();
  UpdaterManager idle(updater, false);
  EXPECT_FALSE(updater->started);
  UpdaterManager running(updater, true);
  EXPECT_TRUE(updater->started);
}

TEST(UpdaterManagerTest, MirrorsTheUpdatersStateAndAnnouncesOnlyChanges) {
  auto updater = std::make_shared<ScriptedUpdater>();
  updater->canCheck = true;
  UpdaterManager manager(updater, false);
  EXPECT_TRUE(manager.canCheckForUpdates());
  EXPECT_TRUE(manager.automaticallyChecksForUpdates());

  QSignalSpy changed(&manager, &UpdaterManager::canCheckForUpdatesChanged);
  updater->publishCanCheck(true);
  EXPECT_EQ(changed.count(), 0);
  updater->publishCanCheck(false);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_FALSE(manager.canCheckForUpdates());
}

TEST(UpdaterManagerTest, TheAutomaticSwitchIsWrittenThroughEvenUnchanged) {
  auto updater = std::make_shared<ScriptedUpdater>();
  updater->automatic = false;
  UpdaterManager manager(updater, false);
  QSignalSpy changed(&manager, &UpdaterManager::automaticallyChecksForUpdatesChanged);
  manager.setAutomaticallyChecksForUpdates(false);
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(updater->automaticWrites, std::vector<bool>{false});
}

TEST(UpdaterManagerTest, AnUpdaterThatOutlivesTheManagerMayStillPublish) {
  auto updater = std::make_shared<ScriptedUpdater>();
  { UpdaterManager manager(updater, false); }
  updater->publishCanCheck(true);  // must not reach the destroyed manager
  SUCCEED();
}

TEST(UpdaterManagerTest, TheInstallationUpdaterNeverChecksAndRemembersTheSwitch) {
  platform::testing::TemporaryFolder folder;
  platform::store::UserDefaults defaults((folder.path() / "defaults.json").string());
  const auto package = platform::files::InstallationKind::package;
  auto updater = std::make_shared<InstallationUpdater>(defaults, package);
  UpdaterManager manager(updater, true);
  EXPECT_FALSE(manager.canCheckForUpdates());
  EXPECT_FALSE(manager.automaticallyChecksForUpdates());
  manager.setAutomaticallyChecksForUpdates(true);
  EXPECT_TRUE(InstallationUpdater(defaults, package).automaticallyChecksForUpdates());
}

// Each way of installing says what updates it, and only that.
TEST(UpdaterManagerTest, TheNoteSaysWhatUpdatesTheCopyThatRuns) {
  using platform::files::InstallationKind;
  struct Case {
    InstallationKind installation;
    const char* says;
  };
  const Case cases[] = {
      {InstallationKind::package, "the package manager that installed it"},
      {InstallationKind::installedCopy, "running \"make install\" again from a newer checkout"},
      {InstallationKind::buildTree, "building a newer checkout"},
      {InstallationKind::unplaced, "not installed, so nothing updates it"},
  };
  platform::testing::TemporaryFolder folder;
  platform::store::UserDefaults defaults((folder.path() / "defaults.json").string());
  for (const Case& c : cases) {
    const UpdaterManager manager(std::make_shared<InstallationUpdater>(defaults, c.installation),
                                 false);
    const std::string note = manager.updatesNote();
    EXPECT_NE(note.find(c.says), std::string::npos) << note;
    EXPECT_NE(note.find("does not check for updates itself"), std::string::npos) << note;
    for (const Case& other : cases) {
      if (other.installation != c.installation) {
        EXPECT_EQ(note.find(other.says), std::string::npos) << note;
      }
    }
  }
}

}  // namespace
}  // namespace sayl
