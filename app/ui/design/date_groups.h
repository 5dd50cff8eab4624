#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <vector>

#include "app/history/date.h"

class QTimeZone;

namespace sayl {

// The sections of a list of dated items, in this order.
enum class DateBucket { today = 0, yesterday = 1, previousSevenDays = 2, older = 3 };

QString dateBucketTitle(DateBucket bucket);

// The section of an item created at `createdAt`, seen at `now` in `zone`: today and yesterday by
// the calendar; then anything strictly later than seven calendar days before now (the same wall
// time a week ago, across a daylight-saving change too); then the rest. A date after today lands
// in the previous seven days.
DateBucket dateBucketOf(Date createdAt, Date now, const QTimeZone& zone);

template <typename Item>
struct DateGroup {
  QString title;
  std::vector<Item> items;
};

// One group for each section that has items, in section order, each in input order.
template <typename Item, typename CreatedAt>
std::vector<DateGroup<Item>> groupByDate(const std::vector<Item>& items, CreatedAt createdAt,
                                         Date now, const QTimeZone& zone) {
  std::array<std::vector<Item>, 4> buckets;
  for (const Item& item : items) {
    buckets[static_cast<std::size_t>(dateBucketOf(createdAt(item), now, zone))].push_back(item);
  }
  std::vector<DateGroup<Item>> groups;
  for (std::size_t i = 0; i < buckets.size(); ++i) {
    if (buckets[i].empty()) continue;
    groups.push_back({dateBucketTitle(static_cast<DateBucket>(i)), std::move(buckets[i])});
  }
  return groups;
}

}  // namespace sayl
