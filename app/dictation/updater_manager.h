#pragma once

#include <QObject>

#include <memory>
#include <string>

#include "app/dictation/software_updater.h"

namespace sayl {

// Republishes what the user interface shows of the updater: whether a check can be started now
// and whether it checks by itself. Main thread only.
class UpdaterManager : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
  Q_PROPERTY(bool automaticallyChecksForUpdates READ automaticallyChecksForUpdates WRITE
                 setAutomaticallyChecksForUpdates NOTIFY automaticallyChecksForUpdatesChanged)
  Q_PROPERTY(bool checksByItself READ checksByItself CONSTANT)

 public:
  // `startUpdater` is false under a test harness, where the updater stays idle.
  UpdaterManager(std::shared_ptr<SoftwareUpdater> updater, bool startUpdater,
                 QObject* parent = nullptr);

  bool canCheckForUpdates() const { return canCheckForUpdates_; }
  bool automaticallyChecksForUpdates() const { return automaticallyChecksForUpdates_; }
  // Written through to the updater on every write, also when the value is the same.
  void setAutomaticallyChecksForUpdates(bool checks);

  // Whether the application checks for updates at all; where it does not, every place that
  // speaks of updates says `updatesNote()` and offers no check.
  bool checksByItself() const { return updater_->checksByItself(); }
  // What brings the updates of the copy that runs, where it does not check by itself.
  std::string updatesNote() const { return updater_->updatesNote(); }

  SoftwareUpdater& controller() const { return *updater_; }

  // The application's short version, "?" when the build gave none.
  static std::string currentVersion();

 Q_SIGNALS:
  void canCheckForUpdatesChanged();
  void automaticallyChecksForUpdatesChanged();

 private:
  std::shared_ptr<SoftwareUpdater> updater_;
  bool canCheckForUpdates_ = false;
  bool automaticallyChecksForUpdates_ = false;
};

}  // namespace sayl
