#include "textnorm/src/tn/en/time.h"

#include <gtest/gtest.h>

namespace time_test {
namespace {

TEST(Time, ReadsClockTimesWithPeriodsAndZones) {
  const struct {
    const char* span;
    std::optional<std::string> spoken;
  } cases[] = {
      {"10:30", "ten thirty"},
      {"10:05", "ten oh five"},
      {"10:5", "ten oh five"},
      {"10:00", "ten o'clock"},
      {"0:00", "zero o'clock"},
      {"23:59", "twenty three fifty nine"},
      {"09:15", "nine fifteen"},
      {"10:00am", "ten AM"},
      {"10:00 am", "ten AM"},
      {"10:30 p.m.", "ten thirty PM"},
      {"7pm", "seven PM"},
      {"7.30pm", "seven thirty PM"},
      {"7.05 a.m.", "seven oh five AM"},
      {"13pm", "thirteen PM"},
      {"12:30:45", "twelve hours thirty minutes and forty five seconds"},
      {"1:01:01", "one hour one minute and one second"},
      {"0:00:00", "zero hours zero minutes and zero seconds"},
      {"10:30 EST", "ten thirty EST"},
      {"10:30 e.s.t", "ten thirty EST"},
      {"10:30est", "ten thirty EST"},
      {"10:30 pm gmt", "ten thirty PM GMT"},
      {"10:30 Pm", "ten thirty PM"},
      {"10:30 PM", "ten thirty PM"},
      {"24:00", std::nullopt},
      {"10:60", std::nullopt},
      {"10:", std::nullopt},
      {"1:2:3:4", std::nullopt},
      {"7", std::nullopt},
      {"7.30", std::nullopt},
      {"10:30 est pm", std::nullopt},
      {"99999999999:00", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(textnorm::tn_time(c.span), c.spoken) << c.span;
}

}  // namespace
}  // namespace time_test
