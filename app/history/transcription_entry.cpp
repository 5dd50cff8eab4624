#include "app/history/transcription_entry.h"

#include "app/history/history_log.h"
#include "app/text/text_cleanup_manager.h"

namespace sayl {

TranscriptionEntry::TranscriptionEntry(TranscriptionEntryValues values, QObject* parent)
    : QObject(parent), values_(std::move(values)) {}

// Every write is announced, also one of an equal value: a record reports writes, not changes.
// A deleted record takes none: a view still holding it must not bring it back.
template <typename Field, typename Value>
void TranscriptionEntry::write(Field& field, Value&& value) {
  if (isDeleted_) {
    historyLog().error("Refused a change to the deleted history entry %{public}s",
                       values_.id.uuidString());
    return;
  }
  field = std::forward<Value>(value);
  emit changed();
}

void TranscriptionEntry::markDeleted() {
  if (isDeleted_) return;
  isDeleted_ = true;
  emit deleted();
}

void TranscriptionEntry::setId(const platform::Uuid& value) { write(values_.id, value); }
void TranscriptionEntry::setText(const std::string& value) { write(values_.text, value); }
void TranscriptionEntry::setCreatedAt(Date value) { write(values_.createdAt, value); }
void TranscriptionEntry::setDuration(double value) { write(values_.duration, value); }
void TranscriptionEntry::setModelName(const std::string& value) { write(values_.modelName, value); }
void TranscriptionEntry::setModelProvider(const std::string& value) {
  write(values_.modelProvider, value);
}
void TranscriptionEntry::setPartsData(const std::optional<std::vector<std::uint8_t>>& value) {
  write(values_.partsData, value);
}
void TranscriptionEntry::setCombinedEnhancedText(const std::optional<std::string>& value) {
  write(values_.combinedEnhancedText, value);
}
void TranscriptionEntry::setCombinedEnhancementMode(const std::optional<std::string>& value) {
  write(values_.combinedEnhancementMode, value);
}
void TranscriptionEntry::setSourceMode(const std::string& value) {
  write(values_.sourceMode, value);
}
void TranscriptionEntry::setCustomTitle(const std::optional<std::string>& value) {
  write(values_.customTitle, value);
}
void TranscriptionEntry::setIsStarred(bool value) { write(values_.isStarred, value); }
void TranscriptionEntry::setLanguage(const std::optional<std::string>& value) {
  write(values_.language, value);
}

void TranscriptionEntry::assignValues(TranscriptionEntryValues values) {
  write(values_, std::move(values));
}

bool TranscriptionEntry::isDictation() const { return values_.sourceMode == "dictation"; }

std::vector<TranscriptionClip> TranscriptionEntry::parts() const {
  if (values_.partsData) {
    if (auto decoded = decodeTranscriptionClips(*values_.partsData)) return std::move(*decoded);
  }
  return {TranscriptionClip{platform::Uuid::random(), values_.text, std::nullopt, std::nullopt,
                            values_.createdAt, values_.duration}};
}

std::string TranscriptionEntry::cleanedText(const TextCleanupManager& manager) const {
  std::string joined;
  bool first = true;
  for (const TranscriptionClip& clip : parts()) {
    if (!first) joined += "\n\n";
    first = false;
    joined += manager.cleanTranscript(clip.text, values_.language);
  }
  return joined;
}

}  // namespace sayl
