#include "app/ui/design/date_groups.h"

#include <QDateTime>
#include <QTimeZone>

#include <chrono>
#include <cmath>

namespace sayl {
namespace {

QDateTime dateTimeIn(Date date, const QTimeZone& zone) {
  const double milliseconds = date.time_since_epoch().count() * 1000.0;
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(milliseconds)), zone);
}

}  // namespace

QString dateBucketTitle(DateBucket bucket) {
  switch (bucket) {
    case DateBucket::today:
      return QStringLiteral("Today");
    case DateBucket::yesterday:
      return QStringLiteral("Yesterday");
    case DateBucket::previousSevenDays:
      return QStringLiteral("Previous 7 Days");
    case DateBucket::older:
      return QStringLiteral("Older");
  }
  return QStringLiteral("Older");
}

DateBucket dateBucketOf(Date createdAt, Date now, const QTimeZone& zone) {
  const QDateTime nowThere = dateTimeIn(now, zone);
  const QDate today = nowThere.date();
  const QDate day = dateTimeIn(createdAt, zone).date();
  if (day == today) return DateBucket::today;
  if (day == today.addDays(-1)) return DateBucket::yesterday;
  const QDateTime weekAgo = nowThere.addDays(-7);
  if (!weekAgo.isValid()) return DateBucket::older;
  // Measured from now itself, so that a fraction of a millisecond is not lost to the calendar.
  const double weekAgoSeconds =
      now.time_since_epoch().count() + static_cast<double>(nowThere.msecsTo(weekAgo)) / 1000.0;
  if (createdAt.time_since_epoch().count() > weekAgoSeconds) return DateBucket::previousSevenDays;
  return DateBucket::older;
}

}  // namespace sayl
