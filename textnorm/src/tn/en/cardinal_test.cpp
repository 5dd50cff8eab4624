#include "textnorm/src/tn/en/cardinal.h"

#include <gtest/gtest.h>

namespace cardinal_test {
namespace {

TEST(Cardinal, ReadsNumbersOrDigitRunsAndDeclinesTheRest) {
  const struct {
    const char* span;
    std::optional<std::string> spoken;
  } cases[] = {
      {"7", "seven"},
      {" 1234 ", "one thousand two hundred and thirty four"},
      {"12345", "one two three four five"},
      {"12,345", "twelve thousand three hundred and forty five"},
      {"0123", "zero one two three"},
      {"00", "zero zero"},
      {"0", "zero"},
      {"-0", "minus zero"},
      {"-12345", "minus twelve thousand three hundred and forty five"},
      {"12345678901234567890",
       "one two three four five six seven eight nine zero one two "
       "three four five six seven eight nine zero"},
      // A comma that separates no thousands makes no number.
      {"1,2,3", std::nullopt},
      {"1,50", std::nullopt},
      {"12a", std::nullopt},
      {"1.5", std::nullopt},
      {"+5", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
      {"340,282,366,920,938,463,463,374,607,431,768,211,456", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(textnorm::tn_cardinal(c.span), c.spoken) << c.span;
}

}  // namespace
}  // namespace cardinal_test
