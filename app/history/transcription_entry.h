#pragma once

#include <QObject>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/history/date.h"
#include "app/history/transcription_clip.h"
#include "platform/uuid/uuid.h"

namespace sayl {

class TextCleanupManager;

// The thirteen stored attributes of a history entry, in schema order, with the values a new
// record holds until one is assigned.
struct TranscriptionEntryValues {
  platform::Uuid id;
  std::string text;
  Date createdAt;
  double duration = 0;  // seconds of audio
  std::string modelName;
  std::string modelProvider;
  std::optional<std::vector<std::uint8_t>> partsData;
  std::optional<std::string> combinedEnhancedText;
  std::optional<std::string> combinedEnhancementMode;
  std::string sourceMode = "note";
  std::optional<std::string> customTitle;
  bool isStarred = false;
  std::optional<std::string> language;

  friend bool operator==(const TranscriptionEntryValues&,
                         const TranscriptionEntryValues&) = default;
};

// One dictation or note of the history: a record of the history store. Entries are handles:
// the store context hands out one handle per stored record, so two handles are the same entry
// exactly when they are the same object. Every write is announced with changed(), and reaches
// the store at the context's next save. Once the store has deleted the record the entry is gone
// for good: every write to it is refused. Main thread only.
class TranscriptionEntry : public QObject {
  Q_OBJECT

 public:
  explicit TranscriptionEntry(TranscriptionEntryValues values = {}, QObject* parent = nullptr);

  const TranscriptionEntryValues& values() const { return values_; }

  const platform::Uuid& id() const { return values_.id; }
  const std::string& text() const { return values_.text; }
  Date createdAt() const { return values_.createdAt; }
  double duration() const { return values_.duration; }
  const std::string& modelName() const { return values_.modelName; }
  const std::string& modelProvider() const { return values_.modelProvider; }
  const std::optional<std::vector<std::uint8_t>>& partsData() const { return values_.partsData; }
  const std::optional<std::string>& combinedEnhancedText() const {
    return values_.combinedEnhancedText;
  }
  const std::optional<std::string>& combinedEnhancementMode() const {
    return values_.combinedEnhancementMode;
  }
  const std::string& sourceMode() const { return values_.sourceMode; }
  const std::optional<std::string>& customTitle() const { return values_.customTitle; }
  bool isStarred() const { return values_.isStarred; }
  const std::optional<std::string>& language() const { return values_.language; }

  void setId(const platform::Uuid& value);
  void setText(const std::string& value);
  void setCreatedAt(Date value);
  void setDuration(double value);
  void setModelName(const std::string& value);
  void setModelProvider(const std::string& value);
  void setPartsData(const std::optional<std::vector<std::uint8_t>>& value);
  void setCombinedEnhancedText(const std::optional<std::string>& value);
  void setCombinedEnhancementMode(const std::optional<std::string>& value);
  void setSourceMode(const std::string& value);
  void setCustomTitle(const std::optional<std::string>& value);
  void setIsStarred(bool value);
  void setLanguage(const std::optional<std::string>& value);

  // True exactly when sourceMode is "dictation".
  bool isDictation() const;
  // The stored parts; when there are none stored, or they do not decode, one part made of the
  // entry itself, with a new identifier on every read.
  std::vector<TranscriptionClip> parts() const;
  // The text as the history shows and copies it: every part cleaned with the manager's current
  // settings and the entry's language, joined by a blank line.
  std::string cleanedText(const TextCleanupManager& manager) const;

  // Replaces every value at once, as the store does when it reads the record again.
  void assignValues(TranscriptionEntryValues values);

  // The store deleted the record (a save of the context that removed it).
  bool isDeleted() const { return isDeleted_; }

 signals:
  void changed();
  // Once, when the store has deleted the record.
  void deleted();

 private:
  friend class HistoryContext;

  template <typename Field, typename Value>
  void write(Field& field, Value&& value);
  // Called by the context whose save deleted the record.
  void markDeleted();

  TranscriptionEntryValues values_;
  bool isDeleted_ = false;
};

}  // namespace sayl
