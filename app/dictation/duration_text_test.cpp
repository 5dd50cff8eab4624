#include "app/dictation/duration_text.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/testing/decimal_comma_locale.h"

namespace sayl {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

const struct {
  platform::clock::Duration duration;
  const char* text;
} kDurations[] = {
    {milliseconds(0), "0.0 seconds"},    {milliseconds(300), "0.3 seconds"},
    {milliseconds(1000), "1.0 seconds"}, {milliseconds(2500), "2.5 seconds"},
    {microseconds(1), "1e-06 seconds"},
};

TEST(DurationTextTest, SecondsWithAtLeastOneDecimal) {
  for (const auto& c : kDurations) EXPECT_EQ(durationText(c.duration), c.text);
}

TEST(DurationTextTest, KeepsThePointUnderADecimalCommaLocale) {
  const platform::testing::DecimalCommaLocale locale;
  if (!locale.active()) GTEST_SKIP() << locale.whyInactive();
  for (const auto& c : kDurations) EXPECT_EQ(durationText(c.duration), c.text);
}

}  // namespace
}  // namespace sayl
