#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/history/date.h"

namespace sayl {

// The date sections of the history, in the order the list shows them.
enum class DateSection { today, yesterday, previousSevenDays, older };

// "Today", "Yesterday", "Previous 7 Days" or "Older".
std::string_view dateSectionTitle(DateSection section);

// Sorts dates into sections by the calendar of one time zone, as seen at one moment. Days are
// the zone's calendar days, so a day of 23 or 25 hours is still one day; "seven days before"
// keeps the clock time of `now`, as a person counting back on a calendar would.
class DateSectionRule {
 public:
  // `zoneId` names an IANA zone; empty means the user's own.
  explicit DateSectionRule(Date now, std::string_view zoneId = {});
  ~DateSectionRule();
  DateSectionRule(const DateSectionRule&) = delete;
  DateSectionRule& operator=(const DateSectionRule&) = delete;

  DateSection sectionOf(Date date) const;

 private:
  struct Zone;
  double offsetAt(double millis) const;  // milliseconds east of UTC
  long long localDay(double millis) const;

  std::unique_ptr<Zone> zone_;
  long long today_ = 0;
  // Milliseconds since 1970 of the moment seven calendar days before now; absent (every date
  // beyond yesterday is then older) when the calendar cannot compute it.
  bool hasWeekBoundary_ = false;
  double weekBoundary_ = 0;
};

template <typename Item>
struct DateGroup {
  std::string title;
  std::vector<Item> items;

  friend bool operator==(const DateGroup&, const DateGroup&) = default;
};

// The non-empty sections of `items` in section order, each keeping the items' order.
template <typename Item, typename DateOf>
std::vector<DateGroup<Item>> groupByDate(const std::vector<Item>& items, DateOf dateOf,
                                         const DateSectionRule& rule) {
  constexpr int kSections = 4;
  std::vector<Item> sorted[kSections];
  for (const Item& item : items) {
    sorted[static_cast<int>(rule.sectionOf(dateOf(item)))].push_back(item);
  }
  std::vector<DateGroup<Item>> groups;
  for (int index = 0; index < kSections; ++index) {
    if (sorted[index].empty()) continue;
    groups.push_back(
        {std::string(dateSectionTitle(static_cast<DateSection>(index))), std::move(sorted[index])});
  }
  return groups;
}

}  // namespace sayl
