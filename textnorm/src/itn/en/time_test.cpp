#include "textnorm/src/itn/en/time.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace textnorm {
namespace time_test {

struct Case {
  const char* spoken;
  std::optional<std::string> written;
};

void PrintTo(const Case& c, std::ostream* out) { *out << '"' << c.spoken << '"'; }

class Time : public ::testing::TestWithParam<Case> {};

TEST_P(Time, WritesTheClockTime) {
  EXPECT_EQ(normalize_time(GetParam().spoken), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, Time,
    ::testing::Values(
        Case{"two thirty", "02:30"}, Case{"quarter to five p m", "04:45 p.m."},
        Case{"seven o'clock in the evening", "07:00 p.m."},
        Case{"half past three g m t", "03:30 gmt"}, Case{"half past three G M T", "03:30 GMT"},
        Case{"five", std::nullopt}, Case{"five pm", "05:00 p.m."}, Case{"five PM", "05:00 P.M."},
        Case{"five Pm", "05:00 p.m."}, Case{"five in the morning", "05:00 a.m."},
        Case{"five in the afternoon", "05:00 p.m."}, Case{"twelve thirty", std::nullopt},
        Case{"twelve thirty a m", "12:30 a.m."}, Case{"twelve oh five", "12:05"},
        Case{"one fifteen", "01:15"}, Case{"seven o five", "07:05"},
        Case{"quarter to one", "12:45"}, Case{"five to one", "12:55"},
        Case{"four forty five a m e s t", "04:45 a.m. est"}, Case{"seven thirty three", "07:33"},
        Case{"seven thirty ten", std::nullopt}, Case{"two sixty", std::nullopt},
        Case{"twenty three o'clock", "23:00"}, Case{"quarter past five", "05:15"},
        Case{"half past twelve", "12:30"}, Case{"five o'clock", "05:00"},
        Case{"ten to five", "04:50"}, Case{"twenty minutes to six", "05:40"},
        Case{"Meet at ten to six PM", "Meet at 05:50 P.M."}, Case{"ten thirty", std::nullopt},
        Case{"ten thirty p m", "10:30 p.m."}, Case{"ten oh five", "10:05"}, Case{"", std::nullopt},
        Case{"gmt", std::nullopt}));

// Faults: "M to H" of any count ("nine to five" gave 08:51) and two number words side by side
// read as hour and minutes ("two three" gave 02:03).
INSTANTIATE_TEST_SUITE_P(
    Faults, Time,
    ::testing::Values(Case{"nine to five", std::nullopt}, Case{"one to five pm", std::nullopt},
                      Case{"from one to three p m", std::nullopt},
                      Case{"nine minutes to five", "04:51"}, Case{"twenty five to six", "05:35"},
                      Case{"two three", std::nullopt}, Case{"five six", std::nullopt},
                      Case{"two three p m", std::nullopt}, Case{"quarter to zero", std::nullopt},
                      Case{"five o", std::nullopt}));

TEST(FormatTime, PadsHourAndMinute) {
  EXPECT_EQ(format_time(9, 5, "p.m.", "EST"), "09:05 p.m. EST");
  EXPECT_EQ(format_time(14, 0, "", ""), "14:00");
}

}  // namespace time_test
}  // namespace textnorm
