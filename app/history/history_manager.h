#pragma once

#include <QObject>

#include <optional>
#include <string>

#include "app/history/date.h"
#include "app/history/history_retention_limit.h"
#include "app/history/history_storage_state.h"
#include "platform/store/user_defaults.h"

namespace sayl {

class HistoryContext;
struct TranscriptionModel;

// Writes the history: turns finished transcripts into entries, keeps the number of entries
// within the user's retention limit, and holds the store's health and the last failed save for
// the main window. Holds no store: every operation takes the context to work in. Observers hear
// of a property only when its value changes. Main thread only.
class HistoryManager : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* retentionLimitKey = "historyRetentionLimit";

  explicit HistoryManager(
      platform::store::UserDefaults& defaults = platform::store::UserDefaults::standard(),
      DateSource now = systemDate, QObject* parent = nullptr);

  HistoryRetentionLimit retentionLimit() const { return retentionLimit_; }
  // Stores the limit (also an unchanged one) without applying it: the settings page calls
  // enforceRetention after a change.
  void setRetentionLimit(HistoryRetentionLimit value);

  HistoryStorageState storageState() const { return storageState_; }
  // Set once, while the history store is opened at start-up.
  void setStorageState(HistoryStorageState value);

  // The description of the last failed save; cleared by the next successful one.
  const std::optional<std::string>& lastSaveError() const { return lastSaveError_; }

  // Saves a transcript as a new entry and applies the retention limit. A text that is empty
  // once white space is trimmed is not saved; the entry keeps the text untrimmed. A failed
  // save leaves nothing pending in the context, is kept in lastSaveError and thrown
  // (platform::store::StoreError).
  void saveToHistory(const std::string& text, const TranscriptionModel& model, bool isDictation,
                     const std::optional<std::string>& language, double duration,
                     HistoryContext& context);

  // Deletes every entry but the newest `retentionLimit`, starred ones included. Never throws.
  void enforceRetention(HistoryContext& context);
  // Deletes every entry. Never throws.
  void deleteAllEntries(HistoryContext& context);

 signals:
  void retentionLimitChanged();
  void storageStateChanged();
  void lastSaveErrorChanged();

 private:
  void setLastSaveError(const std::optional<std::string>& value);

  platform::store::UserDefaults& defaults_;
  DateSource now_;
  HistoryRetentionLimit retentionLimit_;
  HistoryStorageState storageState_ = HistoryStorageState::healthy;
  std::optional<std::string> lastSaveError_;
};

}  // namespace sayl
