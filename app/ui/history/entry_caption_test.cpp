#include "app/ui/history/entry_caption.h"

#include <limits>

#include <gtest/gtest.h>

namespace sayl {
namespace entry_caption_test {

// As the main window and Diagnostics write them: minutes and seconds in the locale's pattern.
TEST(EntryCaption, DurationsReadInWholeSecondsAndMinutes) {
  const std::pair<double, const char*> cases[] = {
      {0, "0:00"},
      {42.9, "0:42"},
      {59.9, "0:59"},
      {60, "1:00"},
      {125, "2:05"},
      {3725, "1:02:05"},
      {-3.5, "—"},
      {std::numeric_limits<double>::quiet_NaN(), "—"},
      {std::numeric_limits<double>::infinity(), "—"},
      {1e300, "—"},
  };
  for (const auto& [seconds, expected] : cases) {
    EXPECT_EQ(durationText(seconds, "en_US"), expected) << seconds;
  }
}

TEST(EntryCaption, WordsAreRunsOfAnythingButWhiteSpace) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "0 words"},
      {"  \n ", "0 words"},
      {"word", "1 word"},
      {"two\nlines", "2 words"},
      {"tabs\tand\u00a0no-break\u2003spaces", "4 words"},
      {" Hello, world! ", "2 words"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(wordCountText(text), expected) << text;
}

TEST(EntryCaption, DatesUseTheLocalesAbbreviatedDateAndShortTime) {
  const Date date = dateFromSecondsSince1970(1781647200);  // 2026-06-16 22:00 UTC
  const std::string american = entryDateText(date, "en_US", "UTC");
  EXPECT_NE(american.find("Jun 16, 2026"), std::string::npos) << american;
  EXPECT_NE(american.find("10:00"), std::string::npos) << american;
  const std::string german = entryDateText(date, "de_DE", "Europe/Berlin");
  EXPECT_NE(german.find("17.06.2026"), std::string::npos) << german;
  EXPECT_NE(german.find("00:00"), std::string::npos) << german;
}

}  // namespace entry_caption_test
}  // namespace sayl
