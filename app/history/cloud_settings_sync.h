#pragma once

#include <QObject>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/history/date.h"
#include "app/text/synced_setting.h"
#include "platform/async/detached_task.h"
#include "platform/clock/clock.h"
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

  // When a local save is written to its document. Without one, within the save; with one,
  // `delay` after the first save not yet pushed, together with every save made meanwhile, so
  // that a run of saves (a field typed into) writes each document once, on the main thread.
  struct PushDelay {
    platform::clock::Clock& clock;
    platform::clock::Duration delay;
  };
  // The application's delay.
  static constexpr std::chrono::milliseconds standardPushDelay{500};

  // Reads whether sync is on ("iCloudSyncEnabled", on when absent); touches no document.
  explicit CloudSettingsSync(
      TextCleanupManager& textCleanupManager,
      platform::store::KeyValueStore& store = platform::store::KeyValueStore::standard(),
      platform::store::UserDefaults& defaults = platform::store::UserDefaults::standard(),
      DateSource now = systemDate, std::optional<PushDelay> pushDelay = std::nullopt,
      QObject* parent = nullptr);
  // Pushes what is still waiting.
  ~CloudSettingsSync() override;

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

  // Writes the documents of the saves still waiting for their push delay, now: before the
  // application ends, or when the window they were made in closes.
  void pushPending();

  TextCleanupManager& textCleanupManager() const { return textCleanupManager_; }

 signals:
  void isEnabledChanged();
  void folderChanged();
  void isApplyingRemoteChanged();

 private:
  class ApplyingRemote;

  void handleLocalChange(SyncedSetting setting);
  void handleExternalChange(const std::vector<std::string>& changedKeys);
  void reconcile(SyncedSetting setting);
  void mergeFirstSync(SyncedSetting setting);
  void applyRemoteIfNewer(SyncedSetting setting);
  void push(SyncedSetting setting, Date savedAt);
  void settlePendingPushBefore(SyncedSetting setting);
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
  std::optional<PushDelay> pushDelay_;
  bool isEnabled_;
  bool isApplyingRemote_ = false;
  // The saves waiting for their push, each with the time of its setting's last save.
  std::map<SyncedSetting, Date> pendingPushes_;
  std::optional<platform::async::DetachedTask<void>> pushTimer_;
  std::unique_ptr<platform::store::KeyValueStore::Observation> externalChangeObserver_;
};

}  // namespace sayl
