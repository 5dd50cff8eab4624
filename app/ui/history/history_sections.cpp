#include "app/ui/history/history_sections.h"

#include <unicode/stringoptions.h>
#include <unicode/unistr.h>

#include "app/history/transcription_entry.h"
#include "app/text/text_cleanup_manager.h"
#include "platform/text/icu_strings.h"

namespace sayl {
namespace {

icu::UnicodeString foldedForSearch(std::string_view text) {
  icu::UnicodeString folded = platform::text::toUnicode(text);
  folded.foldCase(U_FOLD_CASE_DEFAULT);
  return folded;
}

bool passesModeFilter(HistoryModeFilter mode, const TranscriptionEntry& entry) {
  switch (mode) {
    case HistoryModeFilter::note:
      return !entry.isDictation();
    case HistoryModeFilter::dictation:
      return entry.isDictation();
    case HistoryModeFilter::all:
      break;
  }
  return true;
}

bool matchesSearch(const icu::UnicodeString& query, const TranscriptionEntry& entry) {
  if (const auto& title = entry.customTitle();
      title && foldedForSearch(*title).indexOf(query) >= 0) {
    return true;
  }
  return foldedForSearch(entry.text()).indexOf(query) >= 0;
}

}  // namespace

const std::vector<HistoryModeFilterInfo>& historyModeFilters() {
  static const std::vector<HistoryModeFilterInfo> filters = {
      {HistoryModeFilter::all, "all", "All Entries", "tray.full"},
      {HistoryModeFilter::note, "note", "Notes", "sayl.note"},
      {HistoryModeFilter::dictation, "dictation", "Dictations", "sayl.keyboard"},
  };
  return filters;
}

const HistoryModeFilterInfo& infoOf(HistoryModeFilter filter) {
  return historyModeFilters()[static_cast<std::size_t>(filter)];
}

std::optional<HistoryModeFilter> historyModeFilterFromRawValue(std::string_view rawValue) {
  for (const HistoryModeFilterInfo& info : historyModeFilters()) {
    if (info.rawValue == rawValue) return info.filter;
  }
  return std::nullopt;
}

std::size_t HistorySections::visibleCount() const {
  std::size_t count = starred.size();
  for (const auto& section : sections) count += section.items.size();
  return count;
}

std::string trimmedSearch(std::string_view searchText) {
  icu::UnicodeString text = platform::text::toUnicode(searchText);
  return platform::text::toUtf8(text.trim());
}

HistorySections filteredSections(const std::vector<EntryHandle>& entries,
                                 const HistoryFilter& filter, const DateSectionRule& rule) {
  HistorySections result;
  if (entries.empty()) return result;
  const std::string search = trimmedSearch(filter.searchText);
  const icu::UnicodeString query = foldedForSearch(search);
  std::vector<EntryHandle> rest;
  for (const EntryHandle& entry : entries) {
    if (!passesModeFilter(filter.mode, *entry)) continue;
    if (filter.starredOnly && !entry->isStarred()) continue;
    if (!search.empty() && !matchesSearch(query, *entry)) continue;
    (entry->isStarred() ? result.starred : rest).push_back(entry);
  }
  result.sections = groupByDate(
      rest, [](const EntryHandle& entry) { return entry->createdAt(); }, rule);
  return result;
}

std::string historyRowText(const TranscriptionEntry& entry, const TextCleanupManager& cleanup) {
  if (const auto& title = entry.customTitle(); title && !title->empty()) return *title;
  std::string joined;
  bool first = true;
  for (const TranscriptionClip& clip : entry.parts()) {
    if (!first) joined += ' ';
    first = false;
    joined += cleanup.cleanTranscript(clip.text, entry.language());
  }
  return joined;
}

}  // namespace sayl
