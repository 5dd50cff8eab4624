#include "app/ui/design/date_groups.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTimeZone>

#include <string>

namespace sayl {
namespace date_groups_test {

Date at(double seconds) { return Date(std::chrono::duration<double>(seconds)); }

constexpr double kDay = 86400;
// 2026-03-09 12:00 UTC: the Monday after New York moved its clocks forward (2026-03-08).
constexpr double kAfterSpringForward = 1773057600;
// 2026-11-02 12:00 UTC: the Monday after New York moved them back (2026-11-01).
constexpr double kAfterFallBack = 1793620800;

std::vector<int> bucketsOf(const std::vector<double>& created, double now, const char* zone) {
  std::vector<int> buckets;
  const QTimeZone timeZone(zone);
  for (const double c : created) {
    buckets.push_back(static_cast<int>(dateBucketOf(at(c), at(now), timeZone)));
  }
  return buckets;
}

struct ZoneCase {
  const char* zone;
  double now;
  std::vector<double> created;
};

// The same sections as Python's zoneinfo computes them, for every case in one run: calendar days
// in the zone, and the week's bound at the same wall time seven days back.
std::vector<std::vector<int>> zoneinfoBucketsOf(const std::vector<ZoneCase>& cases) {
  QString input;
  for (const ZoneCase& c : cases) {
    input += QString::fromLatin1(c.zone) + QLatin1Char(' ') + QString::number(c.now, 'f', 3);
    for (const double created : c.created)
      input += QLatin1Char(' ') + QString::number(created, 'f', 3);
    input += QLatin1Char('\n');
  }
  const QString script = QStringLiteral(
      "import sys\n"
      "from datetime import datetime, timedelta\n"
      "from zoneinfo import ZoneInfo\n"
      "for line in sys.stdin:\n"
      "    zone, now, *created = line.split()\n"
      "    z = ZoneInfo(zone)\n"
      "    n = datetime.fromtimestamp(float(now), z)\n"
      "    week = (n.replace(tzinfo=None) - timedelta(days=7)).replace(tzinfo=z).timestamp()\n"
      "    out = []\n"
      "    for c in map(float, created):\n"
      "        d = datetime.fromtimestamp(c, z).date()\n"
      "        out.append(0 if d == n.date() else 1 if d == n.date() - timedelta(days=1)"
      " else 2 if c > week else 3)\n"
      "    print(' '.join(map(str, out)))\n");
  QProcess python;
  python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script});
  python.write(input.toUtf8());
  python.closeWriteChannel();
  python.waitForFinished(60000);
  std::vector<std::vector<int>> answers;
  for (const QString& line : QString::fromUtf8(python.readAllStandardOutput())
                                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    std::vector<int> buckets;
    for (const QString& value : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      buckets.push_back(value.toInt());
    }
    answers.push_back(std::move(buckets));
  }
  return answers;
}

TEST(DateGroups, SectionsAgreeWithZoneinfoAcrossDaylightSavingChanges) {
  std::vector<ZoneCase> cases;
  for (const double now : {kAfterSpringForward, kAfterFallBack}) {
    std::vector<double> created;
    // Every 20 minutes for nine days back, which crosses the clock change and the week's bound.
    for (double c = now - 9 * kDay; c <= now; c += 1200) created.push_back(c);
    for (const char* zone : {"America/New_York", "Europe/Berlin", "UTC"}) {
      cases.push_back({zone, now, created});
    }
  }
  const std::vector<std::vector<int>> expected = zoneinfoBucketsOf(cases);
  ASSERT_EQ(expected.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(std::string(cases[i].zone) + " " + std::to_string(cases[i].now));
    EXPECT_EQ(bucketsOf(cases[i].created, cases[i].now, cases[i].zone), expected[i]);
  }
}

TEST(DateGroups, TheWeekIsMeasuredFromNowNotFromMidnight) {
  const double now = kAfterFallBack;
  const QTimeZone utc("UTC");
  EXPECT_EQ(dateBucketOf(at(now - 7 * kDay), at(now), utc), DateBucket::older);
  EXPECT_EQ(dateBucketOf(at(now - 7 * kDay + 60), at(now), utc), DateBucket::previousSevenDays);
  // A clock set back: an entry from after today.
  EXPECT_EQ(dateBucketOf(at(now + 3 * kDay), at(now), utc), DateBucket::previousSevenDays);
}

TEST(DateGroups, OnlySectionsWithItemsAppearInTheirOrderWithItemsInInputOrder) {
  const double now = kAfterFallBack;
  const std::vector<double> created = {now - 3 * kDay, now - 60, now - 30 * kDay, now - 120};
  const auto groups = groupByDate(
      created, [](double c) { return at(c); }, at(now), QTimeZone("UTC"));
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].title, QStringLiteral("Today"));
  EXPECT_EQ(groups[0].items, (std::vector<double>{now - 60, now - 120}));
  EXPECT_EQ(groups[1].title, QStringLiteral("Previous 7 Days"));
  EXPECT_EQ(groups[2].title, QStringLiteral("Older"));
  EXPECT_TRUE(groupByDate(
                  std::vector<double>{}, [](double c) { return at(c); }, at(now), QTimeZone("UTC"))
                  .empty());
}

}  // namespace date_groups_test
}  // namespace sayl
