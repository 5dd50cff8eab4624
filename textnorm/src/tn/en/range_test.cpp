#include "textnorm/src/tn/en/range.h"

#include <gtest/gtest.h>

namespace range_test {
namespace {

TEST(Range, ReadsEachSideByItsOwnClass) {
  const struct {
    const char* span;
    std::optional<std::string> spoken;
  } cases[] = {
      {"5-10", "five - ten"},
      {"50-50", "fifty - fifty"},
      {"125-1500", "one hundred and twenty five - one thousand five hundred"},
      {"555-0123", std::nullopt},
      {"055-1234", std::nullopt},
      {"1990-2000", "nineteen ninety to two thousand"},
      {"1990-95", "nineteen ninety to ninety five"},
      {"1980s-1990s", "nineteen eighties to nineteen nineties"},
      {"'80s-'90s", "eighties to nineties"},
      {"$5-$10", "five dollars to ten dollars"},
      {"5-10 km", "five to ten kilometers"},
      {"10-20%", "ten to twenty percent"},
      {"9:00-17:00", "nine o'clock to seventeen o'clock"},
      {"mid-1990s", "mid nineteen nineties"},
      {"1+1", "one plus one"},
      {"2x4", "two by four"},
      {"mid-air", std::nullopt},
      {"2x", std::nullopt},
      {"a+1", std::nullopt},
      {"$5-10", std::nullopt},
      {"1990-9a", std::nullopt},
      {"x-y", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(textnorm::tn_range(c.span), c.spoken) << c.span;
}

}  // namespace
}  // namespace range_test
