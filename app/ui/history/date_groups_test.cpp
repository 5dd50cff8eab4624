#include "app/ui/history/date_groups.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/temporary_folder.h"
#include "platform/text/number_text.h"

namespace sayl {
namespace date_groups_test {

constexpr double kHour = 3600;
constexpr double kDay = 24 * kHour;

// Python's zoneinfo sorts the same moments; its answers are the reference.
std::vector<std::string> referenceSections(const std::string& lines) {
  const platform::testing::TemporaryFolder folder;
  const std::string input = (folder / "date_sections_input.txt").string();
  {
    FILE* file = std::fopen(input.c_str(), "w");
    std::fputs(lines.c_str(), file);
    std::fclose(file);
  }
  const std::string command =
      std::string("/usr/bin/python3 ") + SAYL_DATE_SECTIONS_REFERENCE + " < " + input;
  FILE* pipe = popen(command.c_str(), "r");
  std::vector<std::string> titles;
  char buffer[64];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) {
    std::string title(buffer);
    if (!title.empty() && title.back() == '\n') title.pop_back();
    titles.push_back(title);
  }
  if (pipe) pclose(pipe);
  return titles;
}

struct Transition {
  const char* zone;
  double at;  // seconds since 1970 of a change of the zone's offset
};

TEST(DateSections, AgreeWithZoneinfoAroundEveryKindOfClockChange) {
  const Transition transitions[] = {
      {"America/New_York", 1678604400},     // 2023-03-12: 02:00 skips to 03:00
      {"America/New_York", 1699164000},     // 2023-11-05: 02:00 goes back to 01:00
      {"Europe/Berlin", 1679792400},        // 2023-03-26
      {"Europe/Berlin", 1698541200},        // 2023-10-29
      {"Australia/Lord_Howe", 1680359400},  // 2023-04-02: half an hour back
      {"America/Sao_Paulo", 1541300400},    // 2018-11-04: midnight never happens
      {"Pacific/Apia", 1325239200},         // 2011-12-30: a whole day skipped
      {"Asia/Kolkata", 1700000000},         // no clock change at all
  };
  std::ostringstream lines;
  std::vector<std::pair<double, double>> cases;
  std::vector<std::string> zones;
  for (const Transition& transition : transitions) {
    // Moments around the change, and up to nine days either side of each of them.
    for (double now = transition.at - 2 * kDay; now <= transition.at + 9 * kDay; now += 7 * kHour) {
      for (double date = now - 9 * kDay; date <= now + 2 * kDay; date += 1.5 * kHour) {
        lines << transition.zone << ' ' << platform::text::fixedPointText(now, 0) << ' '
              << platform::text::fixedPointText(date, 0) << '\n';
        cases.emplace_back(now, date);
        zones.push_back(transition.zone);
      }
    }
  }
  const std::vector<std::string> expected = referenceSections(lines.str());
  ASSERT_EQ(expected.size(), cases.size()) << "python3 with zoneinfo is needed";
  int mismatches = 0;
  for (std::size_t index = 0; index < cases.size(); ++index) {
    const auto& [now, date] = cases[index];
    const DateSectionRule rule(dateFromSecondsSince1970(now), zones[index]);
    const std::string_view got = dateSectionTitle(rule.sectionOf(dateFromSecondsSince1970(date)));
    if (got != expected[index] && ++mismatches <= 10) {
      ADD_FAILURE() << zones[index] << " now " << platform::text::fixedPointText(now, 0) << " date "
                    << platform::text::fixedPointText(date, 0) << ": " << got << ", zoneinfo says "
                    << expected[index];
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(DateSections, SevenDaysBackCountsCalendarDaysAtTheSameClockTime) {
  // 2023-03-14 12:00 in New York (EDT); seven calendar days back is 2023-03-07 12:00 EST, which is
  // only 167 hours earlier because the clocks went forward in between.
  const double now = 1678809600;
  const DateSectionRule rule(dateFromSecondsSince1970(now), "America/New_York");
  struct Case {
    double secondsBefore;
    DateSection expected;
  };
  const Case cases[] = {
      {167 * kHour, DateSection::older},
      {167 * kHour - 60, DateSection::previousSevenDays},
      {168 * kHour, DateSection::older},
      {-3 * kDay, DateSection::previousSevenDays},  // in the future, but not today
      {12 * kHour, DateSection::today},             // midnight
      {12 * kHour + 1, DateSection::yesterday},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rule.sectionOf(dateFromSecondsSince1970(now - c.secondsBefore)), c.expected)
        << c.secondsBefore << " s before";
  }
}

TEST(DateSections, GroupsKeepTheirItemsInOrderAndLeaveEmptySectionsOut) {
  const double now = 1700000000;
  const DateSectionRule rule(dateFromSecondsSince1970(now), "UTC");
  const std::vector<double> ages = {30 * kDay, 0, 2 * kDay, 40 * kDay, 60};
  const auto groups = groupByDate(
      ages, [&](double age) { return dateFromSecondsSince1970(now - age); }, rule);
  EXPECT_EQ(groups, (std::vector<DateGroup<double>>{{"Today", {0, 60}},
                                                    {"Previous 7 Days", {2 * kDay}},
                                                    {"Older", {30 * kDay, 40 * kDay}}}));
  EXPECT_TRUE(groupByDate(
                  std::vector<double>{}, [](double) { return Date{}; }, rule)
                  .empty());
}

}  // namespace date_groups_test
}  // namespace sayl
