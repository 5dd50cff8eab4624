#include "app/history/cloud_settings_sync.h"

#include <QPointer>

#include <algorithm>
#include <span>
#include <utility>

#include "app/history/synced_payload.h"
#include "app/text/text_cleanup_manager.h"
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
                                     QObject* parent)
    : QObject(parent),
      textCleanupManager_(textCleanupManager),
      store_(store),
      defaults_(defaults),
      now_(std::move(now)),
      isEnabled_(defaults.contains(enabledKey) ? defaults.boolForKey(enabledKey) : true) {}

void CloudSettingsSync::start() {
  QPointer<CloudSettingsSync> weakSelf(this);
  textCleanupManager_.setOnSettingPersisted([weakSelf](SyncedSetting setting) {
    if (weakSelf) weakSelf->handleLocalChange(setting);
  });
  externalChangeObserver_ = store_.observeExternalChanges(
      [weakSelf](const platform::store::KeyValueStore::ExternalChange& change) {
        if (weakSelf) weakSelf->handleExternalChange(change);
      });
  if (isEnabled_) reconcileAll();
}

void CloudSettingsSync::setIsEnabled(bool value) {
  const bool switchedOn = value && !isEnabled_;
  const bool changed = value != isEnabled_;
  isEnabled_ = value;
  defaults_.set(enabledKey, value);
  if (changed) emit isEnabledChanged();
  if (switchedOn) reconcileAll();
}

void CloudSettingsSync::setFolder(const std::filesystem::path& folder) {
  if (!folder.is_absolute() || folder == store_.folder()) return;
  // The store writes what was saved before to the folder it was saved for first.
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
  store_.synchronize();
  for (const SyncedSetting setting : allSyncedSettings) reconcile(setting);
}

void CloudSettingsSync::handleLocalChange(SyncedSetting setting) {
  if (!isEnabled_ || isApplyingRemote_) return;
  push(setting);
}

void CloudSettingsSync::writeNow() {
  store_.flush();
  defaults_.flush();
}

// A document from elsewhere landed while this machine's push of the setting still waited to be
// written, and took its place. Had the push been written at once, it would be in the folder,
// stamped with its time, and the other document would count only if newer: so a newer one
// stands (the reconcile that follows takes it), and an older one finds this machine's value
// pushed in its place again.
void CloudSettingsSync::settleReplacedPush(SyncedSetting setting) {
  const std::optional<double> shared = sharedStamp(setting);
  if (shared && *shared > defaults_.doubleForKey(lastAppliedKey(setting))) return;
  push(setting);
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

void CloudSettingsSync::handleExternalChange(
    const platform::store::KeyValueStore::ExternalChange& change) {
  if (!isEnabled_) return;
  const auto names = [](const std::vector<std::string>& keys, SyncedSetting setting) {
    return std::ranges::find(keys, storeKey(setting)) != keys.end();
  };
  for (const SyncedSetting setting : allSyncedSettings) {
    if (!names(change.changedKeys, setting)) continue;
    if (names(change.replacedWrites, setting)) settleReplacedPush(setting);
    reconcile(setting);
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
  push(setting);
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
        push(setting);
      });
}

void CloudSettingsSync::push(SyncedSetting setting) {
  const double stamp = defaults_.doubleForKey(lastAppliedKey(setting));
  double updatedAt = secondsSince1970(now_());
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
