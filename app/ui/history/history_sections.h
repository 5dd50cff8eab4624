#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ui/history/date_groups.h"

namespace sayl {

class TextCleanupManager;
class TranscriptionEntry;

// Which entries the history lists by their mode, in the order of the filter menu.
enum class HistoryModeFilter { all, note, dictation };

struct HistoryModeFilterInfo {
  HistoryModeFilter filter;
  std::string_view rawValue;
  std::string_view title;
  std::string_view glyph;
};

// Every mode filter, in menu order.
const std::vector<HistoryModeFilterInfo>& historyModeFilters();
const HistoryModeFilterInfo& infoOf(HistoryModeFilter filter);
std::optional<HistoryModeFilter> historyModeFilterFromRawValue(std::string_view rawValue);

using EntryHandle = std::shared_ptr<TranscriptionEntry>;

struct HistoryFilter {
  HistoryModeFilter mode = HistoryModeFilter::all;
  bool starredOnly = false;
  std::string searchText;  // as typed

  bool hasActiveFilters() const { return mode != HistoryModeFilter::all || starredOnly; }
};

// What the list shows: the starred entries apart, the rest in date sections; all in the order
// of the entries given (newest first).
struct HistorySections {
  std::vector<EntryHandle> starred;
  std::vector<DateGroup<EntryHandle>> sections;

  std::size_t visibleCount() const;
};

// The search as the list applies it: trimmed, and empty when only white space was typed.
std::string trimmedSearch(std::string_view searchText);

// Keeps the entries that pass the filter and the search, and sorts them into sections. The
// search looks at the title and the stored text (not the cleaned text a row shows), ignoring
// case by Unicode case folding, the same in every locale.
HistorySections filteredSections(const std::vector<EntryHandle>& entries,
                                 const HistoryFilter& filter, const DateSectionRule& rule);

// A row's text: the entry's title when it has a non-empty one, else every part cleaned with the
// user's current settings, joined by a space.
std::string historyRowText(const TranscriptionEntry& entry, const TextCleanupManager& cleanup);

}  // namespace sayl
