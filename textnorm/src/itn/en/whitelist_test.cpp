#include "textnorm/src/itn/en/whitelist.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace textnorm {
namespace whitelist_test {

struct Case {
  const char* spoken;
  std::optional<std::string> written;
};

void PrintTo(const Case& c, std::ostream* out) { *out << '"' << c.spoken << '"'; }

class Whitelist : public ::testing::TestWithParam<Case> {};

TEST_P(Whitelist, WritesFixedPhrases) {
  EXPECT_EQ(normalize_whitelist(GetParam().spoken), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, Whitelist,
    ::testing::Values(Case{"r t x", "RTX"}, Case{"R T X", "RTX"}, Case{" r t x ", "RTX"},
                      Case{"the r t x card", std::nullopt}, Case{"c u d n n", "cuDNN"},
                      Case{"p c i e x eight", "PCIe x8"}, Case{"cat five e", "CAT5e"},
                      Case{"doctor visit", "dr. visit"}, Case{"Doctor Visit", "Dr. Visit"},
                      Case{"ask the doctor", "ask the dr."}, Case{"doctor doctor", "dr. doctor"},
                      Case{"mister and misses jones", "mr. and mrs. jones"},
                      Case{"For example", "E.g."}, Case{"seven eleven", "7-eleven"},
                      Case{"s and p five hundred index", "S&P 500 index"},
                      Case{"l g a eleven fifty socket", "LGA 1150 socket"},
                      Case{"ask a doctor", "ask a dr."}, Case{"administer", std::nullopt},
                      Case{"hello", std::nullopt}, Case{"", std::nullopt}));

// Faults: phrases matched inside words ("dismisses", "saints"), and a phrase's rewrite took the
// whole span, leaving words inside it that other classes read unread.
INSTANTIATE_TEST_SUITE_P(
    Faults, Whitelist,
    ::testing::Values(Case{"dismisses", std::nullopt}, Case{"saints", std::nullopt},
                      Case{"doctors", std::nullopt},
                      Case{"he dismisses mister smith", "he dismisses mr. smith"},
                      Case{"Doctor Jones bought an r t x card", std::nullopt},
                      Case{"Doctor Jones bought an", "Dr. Jones bought an"},
                      Case{"seven eleven r t x", std::nullopt},
                      Case{"saint patrick's day is on the seventeenth", std::nullopt},
                      Case{"mister smith at five", std::nullopt},
                      Case{"visit doctor dot com", std::nullopt}));

}  // namespace whitelist_test
}  // namespace textnorm
