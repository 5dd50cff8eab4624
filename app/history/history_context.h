#pragma once

#include <QObject>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "app/history/transcription_entry.h"

namespace platform::store {
class SqliteDatabase;
}

namespace sayl {

// The working set of the history store on the main thread: entries are inserted, changed and
// removed here and reach the store together at save(). Every save that wrote something is
// announced, so that views listing the store follow it. Main thread only.
class HistoryContext : public QObject {
  Q_OBJECT

 public:
  explicit HistoryContext(platform::store::SqliteDatabase& database);
  ~HistoryContext() override;
  HistoryContext(const HistoryContext&) = delete;
  HistoryContext& operator=(const HistoryContext&) = delete;

  // A deleted entry is refused (logged): it would come back as a new record.
  void insert(std::shared_ptr<TranscriptionEntry> entry);
  // Marks a stored entry for deletion at the next save; an entry inserted since the last save
  // is simply dropped.
  void remove(const std::shared_ptr<TranscriptionEntry>& entry);

  enum class Order { stored, newestFirst };
  // Every entry: the stored ones (one handle per record, the same handle on every fetch) with
  // the unsaved insertions and without the unsaved removals. newestFirst sorts by createdAt,
  // descending; equal dates keep the store's order. Throws platform::store::StoreError.
  std::vector<std::shared_ptr<TranscriptionEntry>> fetchAll(Order order = Order::stored);

  // Whether anything waits for save().
  bool hasChanges() const;
  // Writes every insertion, change and removal in one transaction; the removed entries are then
  // deleted for good (TranscriptionEntry::isDeleted). On failure nothing is written, the changes
  // stay pending, and the store's error is thrown (platform::store::StoreError).
  void save();

 signals:
  // After a save that wrote at least one change.
  void saved();

 private:
  struct Registered {
    std::shared_ptr<TranscriptionEntry> entry;
    TranscriptionEntryValues saved;  // as the store holds them
  };

  std::vector<std::shared_ptr<TranscriptionEntry>> changedEntries() const;

  platform::store::SqliteDatabase& database_;
  std::map<std::int64_t, Registered> registered_;  // by the record's row key
  std::vector<std::shared_ptr<TranscriptionEntry>> inserted_;
  std::vector<std::int64_t> removed_;
};

}  // namespace sayl
