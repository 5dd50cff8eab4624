#pragma once

#include <QObject>

#include <filesystem>
#include <memory>
#include <optional>

#include "app/history/date.h"
#include "app/text/synced_setting.h"
#include "platform/store/key_value_store.h"
#include "platform/store/user_defaults.h"

namespace sayl {

class TextCleanupManager;

// Keeps five text settings equal on the user's machines through the shared key-value store:
// every local save of a setting is written as a document stamped with its time, and a document
// from elsewhere is applied only when it is newer than the last one this machine applied or
// wrote ("sync.lastApplied." stamps in the user defaults). The first sync of a setting merges
// the lists instead. Owns no settings: reads and applies them through the text cleanup manager.
// Main thread only.
class CloudSettingsSync : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* enabledKey = "iCloudSyncEnabled";

  // Reads whether sync is on ("iCloudSyncEnabled", on when absent); touches no document. Each
  // local save is pushed into `store` within the save; how soon its document reaches the disk is
  // the store's (the application's writes behind its changes, as it writes the defaults).
  explicit CloudSettingsSync(
      TextCleanupManager& textCleanupManager,
      platform::store::KeyValueStore& store = platform::store::KeyValueStore::standard(),
      platform::store::UserDefaults& defaults = platform::store::UserDefaults::standard(),
      DateSource now = systemDate, QObject* parent = nullptr);

  // Hears the manager's saves and the store's changes from elsewhere, and when sync is on,
  // reconciles every setting. Once, at launch.
  void start();

  bool isEnabled() const { return isEnabled_; }
  // Stores the choice (also an unchanged one); switching on reconciles every setting at once.
  void setIsEnabled(bool value);

  // The folder the settings are shared through.
  const std::filesystem::path& folder() const { return store_.folder(); }
  // Shares the settings through `folder` (an absolute path) from now on and stores the choice
  // for later launches. A folder is a new meeting place: when sync is on, this machine's
  // settings and those already in the folder are merged at once, as at the first sync.
  void setFolder(const std::filesystem::path& folder);

  // True exactly while remote values are being applied to the manager.
  bool isApplyingRemote() const { return isApplyingRemote_; }

  // Writes the documents pushed so far and their stamps to disk now, instead of behind: the
  // user saved something explicitly.
  void writeNow();

  TextCleanupManager& textCleanupManager() const { return textCleanupManager_; }

 signals:
  void isEnabledChanged();
  void folderChanged();
  void isApplyingRemoteChanged();

 private:
  class ApplyingRemote;

  void handleLocalChange(SyncedSetting setting);
  void handleExternalChange(const platform::store::KeyValueStore::ExternalChange& change);
  void reconcile(SyncedSetting setting);
  void mergeFirstSync(SyncedSetting setting);
  void applyRemoteIfNewer(SyncedSetting setting);
  void push(SyncedSetting setting);
  void settleReplacedPush(SyncedSetting setting);
  std::optional<double> sharedStamp(SyncedSetting setting) const;
  void reconcileAll();
  void setIsApplyingRemote(bool value);

  template <typename Access>
  void mergeFirstSyncOfList(SyncedSetting setting);
  template <typename Access>
  void applyRemoteListIfNewer(SyncedSetting setting);

  TextCleanupManager& textCleanupManager_;
  platform::store::KeyValueStore& store_;
  platform::store::UserDefaults& defaults_;
  DateSource now_;
  bool isEnabled_;
  bool isApplyingRemote_ = false;
  std::unique_ptr<platform::store::KeyValueStore::Observation> externalChangeObserver_;
};

}  // namespace sayl
