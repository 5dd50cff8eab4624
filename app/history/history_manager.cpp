#include "app/history/history_manager.h"

#include <memory>
#include <string_view>

#include "app/history/history_context.h"
#include "app/history/history_log.h"
#include "app/history/transcription_entry.h"
#include "app/transcription/transcription_model.h"
#include "platform/store/store_error.h"

namespace sayl {
namespace {

bool isBlank(std::string_view text) {
  return text.find_first_not_of(" \t\n\r\v\f") == std::string_view::npos;
}

}  // namespace

HistoryManager::HistoryManager(platform::store::UserDefaults& defaults, DateSource now,
                               QObject* parent)
    : QObject(parent),
      defaults_(defaults),
      now_(std::move(now)),
      retentionLimit_(historyRetentionLimitFromRawValue(defaults.integerForKey(retentionLimitKey))
                          .value_or(HistoryRetentionLimit::unlimited)) {}

void HistoryManager::setRetentionLimit(HistoryRetentionLimit value) {
  const bool changed = value != retentionLimit_;
  retentionLimit_ = value;
  defaults_.set(retentionLimitKey, std::int64_t{rawValue(value)});
  if (changed) emit retentionLimitChanged();
}

void HistoryManager::setStorageState(HistoryStorageState value) {
  if (value == storageState_) return;
  storageState_ = value;
  emit storageStateChanged();
}

void HistoryManager::setLastSaveError(const std::optional<std::string>& value) {
  if (value == lastSaveError_) return;
  lastSaveError_ = value;
  emit lastSaveErrorChanged();
}

void HistoryManager::saveToHistory(const std::string& text, const TranscriptionModel& model,
                                   bool isDictation, const std::optional<std::string>& language,
                                   double duration, HistoryContext& context) {
  if (isBlank(text)) return;
  TranscriptionEntryValues values;
  values.id = platform::Uuid::random();
  values.createdAt = now_();
  values.text = text;
  values.duration = duration;
  values.modelName = model.internalName;
  values.modelProvider = std::string(rawValue(model.provider));
  values.sourceMode = isDictation ? "dictation" : "note";
  values.language = language;
  const auto entry = std::make_shared<TranscriptionEntry>(std::move(values));
  context.insert(entry);
  try {
    context.save();
  } catch (const platform::store::StoreError& error) {
    // Left pending, the entry would ride along with every later save: failing it again, or
    // being written behind the user's back by someone else's save.
    context.remove(entry);
    setLastSaveError(std::string(error.what()));
    throw;
  }
  setLastSaveError(std::nullopt);
  enforceRetention(context);
}

void HistoryManager::enforceRetention(HistoryContext& context) {
  if (retentionLimit_ == HistoryRetentionLimit::unlimited) return;
  const auto limit = static_cast<std::size_t>(rawValue(retentionLimit_));
  try {
    const auto entries = context.fetchAll(HistoryContext::Order::newestFirst);
    if (entries.size() <= limit) return;
    for (std::size_t index = limit; index < entries.size(); ++index) context.remove(entries[index]);
    context.save();
  } catch (const platform::store::StoreError& error) {
    historyLog().error("Could not apply the history limit: %{public}s", error.what());
  }
}

void HistoryManager::deleteAllEntries(HistoryContext& context) {
  try {
    for (const auto& entry : context.fetchAll()) context.remove(entry);
    context.save();
  } catch (const platform::store::StoreError& error) {
    historyLog().error("Could not clear the history: %{public}s", error.what());
  }
}

}  // namespace sayl
