#include "textnorm/src/tn/en/address.h"

#include <gtest/gtest.h>

namespace address_test {
namespace {

TEST(Address, ReadsHouseNumberCompassStreetTownStateAndZip) {
  const struct {
    const char* span;
    std::optional<std::string> spoken;
  } cases[] = {
      {"123 Main St", "one twenty three Main Street"},
      {"123 St", "one twenty three Street"},
      {"123 N Main St, Springfield, IL 62704",
       "one twenty three North Main Street, Springfield, Illinois six two seven zero four"},
      {"1600 Pennsylvania Ave", "sixteen hundred Pennsylvania Avenue"},
      {"2005 Elm St", "two thousand five Elm Street"},
      {"101 5th Ave", "one zero one fifth Avenue"},
      {"1905 Elm St", "nineteen zero five Elm Street"},
      {"0 Main St", "zero Main Street"},
      {"42 ne 5th st", "forty two ne fifth Street"},
      {"123 Main St, Springfield, il 62704-1234",
       "one twenty three Main Street, Springfield, il 62704-1234"},
      {"12 Main Street", std::nullopt},
      {"12 Main St Apt 4", std::nullopt},
      {"123 Main St NW", std::nullopt},
      {"123A Main St", std::nullopt},
      {"Main St", std::nullopt},
      {"123, Main St", std::nullopt},
      {"99999999999 Main St", std::nullopt},
      {"123 Main St.", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(textnorm::tn_address(c.span), c.spoken) << c.span;
}

}  // namespace
}  // namespace address_test
