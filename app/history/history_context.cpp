#include "app/history/history_context.h"

#include <algorithm>
#include <string>

#include "app/history/history_log.h"
#include "platform/store/sqlite_database.h"
#include "platform/store/store_error.h"

namespace sayl {
namespace {

using platform::store::SqliteStatement;

constexpr const char* kSelectColumns =
    "SELECT rowKey, id, text, createdAt, duration, modelName, modelProvider, partsData, "
    "combinedEnhancedText, combinedEnhancementMode, sourceMode, customTitle, isStarred, language "
    "FROM TranscriptionEntry";

TranscriptionEntryValues readValues(const SqliteStatement& row) {
  TranscriptionEntryValues values;
  // An identifier that does not read keeps the zero identifier rather than losing the record.
  values.id = platform::Uuid::fromString(row.text(1)).value_or(platform::Uuid{});
  values.text = row.text(2);
  values.createdAt = dateFromSecondsSince1970(row.real(3));
  values.duration = row.real(4);
  values.modelName = row.text(5);
  values.modelProvider = row.text(6);
  values.partsData = row.optionalBlob(7);
  values.combinedEnhancedText = row.optionalText(8);
  values.combinedEnhancementMode = row.optionalText(9);
  values.sourceMode = row.text(10);
  values.customTitle = row.optionalText(11);
  values.isStarred = row.integer(12) != 0;
  values.language = row.optionalText(13);
  return values;
}

// Binds the thirteen attributes to parameters 1 to 13.
void bindValues(SqliteStatement& statement, const TranscriptionEntryValues& values) {
  statement.bind(1, values.id.uuidString())
      .bind(2, values.text)
      .bind(3, secondsSince1970(values.createdAt))
      .bind(4, values.duration)
      .bind(5, values.modelName)
      .bind(6, values.modelProvider);
  if (values.partsData) {
    statement.bind(7, std::span<const std::uint8_t>(*values.partsData));
  } else {
    statement.bindNull(7);
  }
  statement.bind(8, values.combinedEnhancedText)
      .bind(9, values.combinedEnhancementMode)
      .bind(10, values.sourceMode)
      .bind(11, values.customTitle)
      .bind(12, std::int64_t{values.isStarred ? 1 : 0})
      .bind(13, values.language);
}

}  // namespace

HistoryContext::HistoryContext(platform::store::SqliteDatabase& database) : database_(database) {}
HistoryContext::~HistoryContext() = default;

void HistoryContext::insert(std::shared_ptr<TranscriptionEntry> entry) {
  if (entry->isDeleted()) {
    // Inserted again, a deleted entry would come back as a new record.
    historyLog().error("Refused to insert the deleted history entry %{public}s",
                       entry->id().uuidString());
    return;
  }
  const bool known = std::ranges::find(inserted_, entry) != inserted_.end() ||
                     std::ranges::any_of(registered_, [&entry](const auto& item) {
                       return item.second.entry == entry;
                     });
  if (!known) inserted_.push_back(std::move(entry));
}

void HistoryContext::remove(const std::shared_ptr<TranscriptionEntry>& entry) {
  if (const auto pending = std::ranges::find(inserted_, entry); pending != inserted_.end()) {
    inserted_.erase(pending);
    return;
  }
  for (const auto& [rowKey, registered] : registered_) {
    if (registered.entry == entry && std::ranges::find(removed_, rowKey) == removed_.end()) {
      removed_.push_back(rowKey);
      return;
    }
  }
}

std::vector<std::shared_ptr<TranscriptionEntry>> HistoryContext::fetchAll(Order order) {
  std::string sql = kSelectColumns;
  if (order == Order::newestFirst) sql += " ORDER BY createdAt DESC, rowKey";
  SqliteStatement statement = database_.prepare(sql);
  std::vector<std::shared_ptr<TranscriptionEntry>> entries;
  while (statement.step()) {
    const std::int64_t rowKey = statement.integer(0);
    TranscriptionEntryValues values = readValues(statement);
    auto found = registered_.find(rowKey);
    if (found == registered_.end()) {
      auto entry = std::make_shared<TranscriptionEntry>(values);
      found = registered_.emplace(rowKey, Registered{std::move(entry), std::move(values)}).first;
    } else if (found->second.entry->values() == found->second.saved &&
               found->second.saved != values) {
      // Another writer changed a record this context has not touched: show its values.
      found->second.entry->assignValues(values);
      found->second.saved = std::move(values);
    }
    if (std::ranges::find(removed_, rowKey) == removed_.end()) {
      entries.push_back(found->second.entry);
    }
  }
  entries.insert(entries.end(), inserted_.begin(), inserted_.end());
  if (order == Order::newestFirst) {
    std::ranges::stable_sort(entries, [](const auto& left, const auto& right) {
      return left->createdAt() > right->createdAt();
    });
  }
  return entries;
}

std::vector<std::shared_ptr<TranscriptionEntry>> HistoryContext::changedEntries() const {
  std::vector<std::shared_ptr<TranscriptionEntry>> changed;
  for (const auto& [rowKey, registered] : registered_) {
    if (registered.entry->values() != registered.saved &&
        std::ranges::find(removed_, rowKey) == removed_.end()) {
      changed.push_back(registered.entry);
    }
  }
  return changed;
}

bool HistoryContext::hasChanges() const {
  return !inserted_.empty() || !removed_.empty() || !changedEntries().empty();
}

void HistoryContext::save() {
  if (!hasChanges()) return;
  std::vector<std::int64_t> insertedRowKeys;
  {
    platform::store::SqliteTransaction transaction(database_);
    SqliteStatement remove = database_.prepare("DELETE FROM TranscriptionEntry WHERE rowKey = ?1");
    for (const std::int64_t rowKey : removed_) {
      remove.bind(1, rowKey).run();
      remove.reset();
    }
    SqliteStatement update = database_.prepare(
        "UPDATE TranscriptionEntry SET id = ?1, text = ?2, createdAt = ?3, duration = ?4, "
        "modelName = ?5, modelProvider = ?6, partsData = ?7, combinedEnhancedText = ?8, "
        "combinedEnhancementMode = ?9, sourceMode = ?10, customTitle = ?11, isStarred = ?12, "
        "language = ?13 WHERE rowKey = ?14");
    for (const auto& [rowKey, registered] : registered_) {
      if (registered.entry->values() == registered.saved ||
          std::ranges::find(removed_, rowKey) != removed_.end()) {
        continue;
      }
      bindValues(update, registered.entry->values());
      update.bind(14, rowKey).run();
      update.reset();
    }
    SqliteStatement insert = database_.prepare(
        "INSERT INTO TranscriptionEntry (id, text, createdAt, duration, modelName, modelProvider, "
        "partsData, combinedEnhancedText, combinedEnhancementMode, sourceMode, customTitle, "
        "isStarred, language) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13) "
        "RETURNING rowKey");
    for (const auto& entry : inserted_) {
      bindValues(insert, entry->values());
      if (!insert.step()) {
        throw platform::store::StoreError(platform::store::StoreErrorKind::failed,
                                          "The store did not return the new record.");
      }
      insertedRowKeys.push_back(insert.integer(0));
      insert.run();
      insert.reset();
    }
    transaction.commit();
  }
  // Only now that the store holds the changes does the context take them as saved.
  std::vector<std::shared_ptr<TranscriptionEntry>> deleted;
  for (const std::int64_t rowKey : removed_) {
    if (const auto found = registered_.find(rowKey); found != registered_.end()) {
      deleted.push_back(found->second.entry);
      registered_.erase(found);
    }
  }
  removed_.clear();
  for (auto& [rowKey, registered] : registered_) registered.saved = registered.entry->values();
  for (std::size_t index = 0; index < inserted_.size(); ++index) {
    registered_.emplace(insertedRowKeys[index],
                        Registered{inserted_[index], inserted_[index]->values()});
  }
  inserted_.clear();
  // Told once the context is consistent again: a view may leave a deleted entry's page at once.
  for (const auto& entry : deleted) entry->markDeleted();
  emit saved();
}

}  // namespace sayl
