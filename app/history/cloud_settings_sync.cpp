#include "app/history/cloud_settings_sync.h"

#include <QPointer>

#include <algorithm>
#include <span>
#include <utility>

#include "app/history/synced_payload.h"
#include "app/text/text_cleanup_manager.h"
#include "platform/async/sleep.h"
#include "platform/error/error.h"
#include "platform/json/json.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"
#include "platform/store/store_error.h"

namespace sayl {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Two writes of one setting within a millisecond still get increasing stamps.
constexpr double kMinimumStampStep = 0.001;

const platform::log::Logger& syncLog() {
  static const platform::log::Logger logger(std::string(platform::log::kAppSubsystem),
                                            "SettingsSync");
  return logger;
}

// How each synced list is read from and applied to the manager, and which items are the same.
struct RemappingsAccess {
  using Item = WordRemapping;
  static std::vector<Item> read(const TextCleanupManager& manager) { return manager.remappings(); }
  static void apply(TextCleanupManager& manager, const std::vector<Item>& items) {
    manager.setRemappings(items);
    manager.saveRemappings();
  }
  static bool same(const Item& left, const Item& right) { return left.id == right.id; }
};

struct CustomRulesAccess {
  using Item = TextCleanupRule;
  static std::vector<Item> read(const TextCleanupManager& manager) { return manager.customRules(); }
  static void apply(TextCleanupManager& manager, const std::vector<Item>& items) {
    manager.replaceCustomRules(items);
  }
  static bool same(const Item& left, const Item& right) { return left.id == right.id; }
};

struct DisabledDefaultRuleIDsAccess {
  using Item = std::string;
  static std::vector<Item> read(const TextCleanupManager& manager) {
    return TextCleanupManager::disabledDefaultRuleIDs(manager.rules());
  }
  static void apply(TextCleanupManager& manager, const std::vector<Item>& items) {
    manager.applyDisabledDefaultRuleIDs(items);
  }
  static bool same(const Item& left, const Item& right) { return left == right; }
};

struct SnippetsAccess {
  using Item = Snippet;
  static std::vector<Item> read(const TextCleanupManager& manager) { return manager.snippets(); }
  static void apply(TextCleanupManager& manager, const std::vector<Item>& items) {
    manager.setSnippets(items);
    manager.saveSnippets();
  }
  static bool same(const Item& left, const Item& right) { return left.id == right.id; }
};

// Calls `list` with the access of a list setting, or `value` for the spelling variant.
template <typename ListVisitor, typename ValueVisitor>
void visitSetting(SyncedSetting setting, ListVisitor&& list, ValueVisitor&& value) {
  switch (setting) {
    case SyncedSetting::wordRemappings:
      return list(RemappingsAccess{});
    case SyncedSetting::customRules:
      return list(CustomRulesAccess{});
    case SyncedSetting::disabledDefaultRuleIDs:
      return list(DisabledDefaultRuleIDsAccess{});
    case SyncedSetting::snippets:
      return list(SnippetsAccess{});
    case SyncedSetting::spellingVariant:
      return value();
  }
}

std::string key(SyncedSetting setting) { return std::string(storeKey(setting)); }

}  // namespace

// Raises the echo guard for one synchronous application of remote values, and lowers it again
// even when the manager throws.
class CloudSettingsSync::ApplyingRemote {
 public:
  explicit ApplyingRemote(CloudSettingsSync& sync) : sync_(sync) {
    sync_.setIsApplyingRemote(true);
  }
  ~ApplyingRemote() { sync_.setIsApplyingRemote(false); }
  ApplyingRemote(const ApplyingRemote&) = delete;
  ApplyingRemote& operator=(const ApplyingRemote&) = delete;

 private:
  CloudSettingsSync& sync_;
};

CloudSettingsSync::CloudSettingsSync(TextCleanupManager& textCleanupManager,
                                     platform::store::KeyValueStore& store,
                                     platform::store::UserDefaults& defaults, DateSource now,
                                     std::optional<PushDelay> pushDelay, QObject* parent)
    : QObject(parent),
      textCleanupManager_(textCleanupManager),
      store_(store),
      defaults_(defaults),
      now_(std::move(now)),
      pushDelay_(pushDelay),
      isEnabled_(defaults.contains(enabledKey) ? defaults.boolForKey(enabledKey) : true) {}

CloudSettingsSync::~CloudSettingsSync() { pushPending(); }

void CloudSettingsSync::start() {
  QPointer<CloudSettingsSync> weakSelf(this);
  textCleanupManager_.setOnSettingPersisted([weakSelf](SyncedSetting setting) {
    if (weakSelf) weakSelf->handleLocalChange(setting);
  });
  externalChangeObserver_ =
      store_.observeExternalChanges([weakSelf](const std::vector<std::string>& changedKeys) {
        if (weakSelf) weakSelf->handleExternalChange(changedKeys);
      });
  if (isEnabled_) reconcileAll();
}

void CloudSettingsSync::setIsEnabled(bool value) {
  // Saves made while sync was on are pushed, as they would have been without the delay.
  if (!value) pushPending();
  const bool switchedOn = value && !isEnabled_;
  const bool changed = value != isEnabled_;
  isEnabled_ = value;
  defaults_.set(enabledKey, value);
  if (changed) emit isEnabledChanged();
  if (switchedOn) reconcileAll();
}

void CloudSettingsSync::setFolder(const std::filesystem::path& folder) {
  if (!folder.is_absolute() || folder == store_.folder()) return;
  // What was saved before goes to the folder it was saved for.
  pushPending();
  store_.moveTo(folder);
  defaults_.set(platform::store::KeyValueStore::folderKey, folder.string());
  // The stamps speak of the documents of the old folder.
  for (const SyncedSetting setting : allSyncedSettings) defaults_.remove(lastAppliedKey(setting));
  emit folderChanged();
  if (isEnabled_) reconcileAll();
}

void CloudSettingsSync::setIsApplyingRemote(bool value) {
  if (value == isApplyingRemote_) return;
  isApplyingRemote_ = value;
  emit isApplyingRemoteChanged();
}

void CloudSettingsSync::reconcileAll() {
  pushPending();
  store_.synchronize();
  for (const SyncedSetting setting : allSyncedSettings) reconcile(setting);
}

void CloudSettingsSync::handleLocalChange(SyncedSetting setting) {
  if (!isEnabled_ || isApplyingRemote_) return;
  if (!pushDelay_) {
    push(setting, now_());
    return;
  }
  pendingPushes_.insert_or_assign(setting, now_());
  if (pushTimer_) return;
  pushTimer_ = platform::async::DetachedTask<void>::start(
      [weak = QPointer<CloudSettingsSync>(this), &clock = pushDelay_->clock,
       delay = pushDelay_->delay](std::stop_token stop) -> QCoro::Task<void> {
        try {
          co_await platform::async::sleepFor(clock, delay, stop);
        } catch (const platform::CancellationError&) {
          co_return;
        }
        if (weak) weak->pushPending();
      });
}

void CloudSettingsSync::pushPending() {
  if (pushTimer_) pushTimer_->cancel();
  pushTimer_.reset();
  const std::map<SyncedSetting, Date> pending = std::exchange(pendingPushes_, {});
  for (const auto& [setting, savedAt] : pending) push(setting, savedAt);
}

// A document from elsewhere met a local save still waiting for its push. Without the delay the
// save would be in the folder already, stamped with its time, and the document would count only
// if newer: so a newer document replaces the save, as it would have, and an older one finds the
// save in its place, now the folder's too.
void CloudSettingsSync::settlePendingPushBefore(SyncedSetting setting) {
  const auto waiting = pendingPushes_.find(setting);
  if (waiting == pendingPushes_.end()) return;
  const Date savedAt = waiting->second;
  pendingPushes_.erase(waiting);
  const std::optional<double> shared = sharedStamp(setting);
  if (shared && *shared > secondsSince1970(savedAt)) return;
  push(setting, savedAt);
}

std::optional<double> CloudSettingsSync::sharedStamp(SyncedSetting setting) const {
  const std::optional<Bytes> data = store_.data(key(setting));
  if (!data) return std::nullopt;
  std::optional<double> stamp;
  visitSetting(
      setting,
      [&](auto access) {
        using Item = typename decltype(access)::Item;
        if (const auto payload = decodeSyncedItemsPayload<Item>(*data)) stamp = payload->updatedAt;
      },
      [&] {
        if (const auto payload = decodeSyncedValuePayload(*data)) stamp = payload->updatedAt;
      });
  return stamp;
}

void CloudSettingsSync::handleExternalChange(const std::vector<std::string>& changedKeys) {
  if (!isEnabled_) return;
  for (const SyncedSetting setting : allSyncedSettings) {
    if (std::ranges::find(changedKeys, storeKey(setting)) != changedKeys.end()) {
      settlePendingPushBefore(setting);
      reconcile(setting);
    }
  }
}

void CloudSettingsSync::reconcile(SyncedSetting setting) {
  if (!defaults_.contains(lastAppliedKey(setting))) {
    mergeFirstSync(setting);
  } else {
    applyRemoteIfNewer(setting);
  }
}

template <typename Access>
void CloudSettingsSync::applyRemoteListIfNewer(SyncedSetting setting) {
  using Item = typename Access::Item;
  const std::optional<Bytes> data = store_.data(key(setting));
  if (!data) return;
  const auto payload = decodeSyncedItemsPayload<Item>(*data);
  if (!payload) return;
  if (!(payload->updatedAt > defaults_.doubleForKey(lastAppliedKey(setting)))) return;
  {
    const ApplyingRemote guard(*this);
    Access::apply(textCleanupManager_, payload->items);
  }
  defaults_.set(lastAppliedKey(setting), payload->updatedAt);
}

void CloudSettingsSync::applyRemoteIfNewer(SyncedSetting setting) {
  visitSetting(
      setting, [&](auto access) { applyRemoteListIfNewer<decltype(access)>(setting); },
      [&] {
        const std::optional<Bytes> data = store_.data(key(setting));
        if (!data) return;
        const std::optional<SyncedValuePayload> payload = decodeSyncedValuePayload(*data);
        if (!payload) return;
        if (!(payload->updatedAt > defaults_.doubleForKey(lastAppliedKey(setting)))) return;
        const std::optional<SpellingVariant> variant = spellingVariantFromRawValue(payload->value);
        if (!variant) return;
        {
          const ApplyingRemote guard(*this);
          textCleanupManager_.setSpellingVariant(*variant);
        }
        defaults_.set(lastAppliedKey(setting), payload->updatedAt);
      });
}

template <typename Access>
void CloudSettingsSync::mergeFirstSyncOfList(SyncedSetting setting) {
  using Item = typename Access::Item;
  std::vector<Item> merged = Access::read(textCleanupManager_);
  if (const std::optional<Bytes> data = store_.data(key(setting))) {
    if (auto payload = decodeSyncedItemsPayload<Item>(*data)) {
      std::vector<Item> local = std::move(merged);
      merged = std::move(payload->items);
      const std::size_t remoteCount = merged.size();
      for (Item& item : local) {
        const auto remote = std::span(merged).first(remoteCount);
        const bool known = std::ranges::any_of(
            remote, [&item](const Item& other) { return Access::same(other, item); });
        if (!known) merged.push_back(std::move(item));
      }
    }
  }
  {
    const ApplyingRemote guard(*this);
    Access::apply(textCleanupManager_, merged);
  }
  push(setting, now_());
}

void CloudSettingsSync::mergeFirstSync(SyncedSetting setting) {
  visitSetting(
      setting, [&](auto access) { mergeFirstSyncOfList<decltype(access)>(setting); },
      [&] {
        const std::optional<Bytes> data = store_.data(key(setting));
        const std::optional<SyncedValuePayload> payload =
            data ? decodeSyncedValuePayload(*data) : std::nullopt;
        const std::optional<SpellingVariant> remote =
            payload ? spellingVariantFromRawValue(payload->value) : std::nullopt;
        if (remote && textCleanupManager_.spellingVariant() == SpellingVariant::automatic) {
          {
            const ApplyingRemote guard(*this);
            textCleanupManager_.setSpellingVariant(*remote);
          }
          defaults_.set(lastAppliedKey(setting), payload->updatedAt);
          return;
        }
        // The choice made on this machine replaces the remote one.
        push(setting, now_());
      });
}

void CloudSettingsSync::push(SyncedSetting setting, Date savedAt) {
  const double stamp = defaults_.doubleForKey(lastAppliedKey(setting));
  double updatedAt = secondsSince1970(savedAt);
  if (updatedAt <= stamp + kMinimumStampStep) updatedAt = stamp + kMinimumStampStep;
  std::string document;
  try {
    visitSetting(
        setting,
        [&](auto access) {
          using Access = decltype(access);
          document = encodeSyncedItemsPayload(SyncedItemsPayload<typename Access::Item>{
              updatedAt, Access::read(textCleanupManager_)});
        },
        [&] {
          document = encodeSyncedValuePayload(SyncedValuePayload{
              updatedAt, std::string(rawValue(textCleanupManager_.spellingVariant()))});
        });
  } catch (const platform::json::JsonError& error) {
    syncLog().error("Could not encode %{public}s for sync: %{public}s", key(setting), error.what());
    return;
  }
  try {
    store_.setData(key(setting), std::span(reinterpret_cast<const std::uint8_t*>(document.data()),
                                           document.size()));
  } catch (const platform::store::StoreError& error) {
    // Without the stamp, the next local save tries again and remote documents still count.
    syncLog().error("Could not write %{public}s for sync: %{public}s", key(setting), error.what());
    return;
  }
  store_.synchronize();
  defaults_.set(lastAppliedKey(setting), updatedAt);
}

}  // namespace sayl
