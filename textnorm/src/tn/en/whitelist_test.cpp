#include "textnorm/src/tn/en/whitelist.h"

#include <gtest/gtest.h>

namespace whitelist_test {
namespace {

TEST(Whitelist, ReadsFixedAbbreviationsAndCollapsesCapitalInitials) {
  const struct {
    const char* span;
    std::optional<std::string> spoken;
  } cases[] = {
      {"Dr.", "doctor"},
      {" Dr ", "doctor"},
      {"St.", "saint"},
      {"e.g.", "for example"},
      {"401(k)", "four oh one k"},
      {"24/7", "twenty four seven"},
      {"call 911", "call nine one one"},
      {"U.S.", "US"},
      {"U.S.A.", "USA"},
      {"U.S.A", "USA"},
      {"U. S. A.", "USA"},
      {"dr.", std::nullopt},
      {"A.", std::nullopt},
      {"U.K.'s", std::nullopt},
      {"USA", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(textnorm::tn_whitelist(c.span), c.spoken) << c.span;
}

}  // namespace
}  // namespace whitelist_test
