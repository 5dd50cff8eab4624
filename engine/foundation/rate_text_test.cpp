#include "engine/foundation/rate_text.h"

#include <gtest/gtest.h>

#include "platform/testing/decimal_comma_locale.h"

namespace corvane {
namespace {

const struct {
  double rate;
  const char* text;
} kRates[] = {{16000, "16000.0"}, {44100, "44100.0"}, {22050.5, "22050.5"}, {0.25, "0.25"}};

TEST(RateTextTest, ShowsAFractionPart) {
  for (const auto& c : kRates) EXPECT_EQ(rateText(c.rate), c.text);
}

TEST(RateTextTest, KeepsThePointAndNoGroupingUnderADecimalCommaLocale) {
  const platform::testing::DecimalCommaLocale locale;
  if (!locale.active()) GTEST_SKIP() << locale.whyInactive();
  for (const auto& c : kRates) EXPECT_EQ(rateText(c.rate), c.text);
}

}  // namespace
}  // namespace corvane
