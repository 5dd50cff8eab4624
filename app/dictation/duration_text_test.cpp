#include "app/dictation/duration_text.h"

#include <gtest/gtest.h>

#include <chrono>

namespace sayl {
namespace {

TEST(DurationTextTest, SecondsWithAtLeastOneDecimal) {
  using std::chrono::milliseconds;
  const struct {
    platform::clock::Duration duration;
    const char* text;
  } cases[] = {
      {milliseconds(0), "0.0 seconds"},
      {milliseconds(300), "0.3 seconds"},
      {milliseconds(1000), "1.0 seconds"},
      {milliseconds(2500), "2.5 seconds"},
      {std::chrono::microseconds(1), "1e-06 seconds"},
  };
  for (const auto& c : cases) EXPECT_EQ(durationText(c.duration), c.text);
}

}  // namespace
}  // namespace sayl
