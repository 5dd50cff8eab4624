#include "textnorm/src/itn/en/electronic.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace textnorm {
namespace electronic_test {

struct Case {
  const char* spoken;
  std::optional<std::string> written;
};

void PrintTo(const Case& c, std::ostream* out) { *out << '"' << c.spoken << '"'; }

class Electronic : public ::testing::TestWithParam<Case> {};

TEST_P(Electronic, WritesTheAddress) {
  EXPECT_EQ(normalize_electronic(GetParam().spoken), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, Electronic,
    ::testing::Values(
        Case{"info at example dot com", "info@example.com"},
        Case{"i n f o at example dot com", "inf0@example.com"},
        Case{"first underscore last at example dot com", "first_last@example.com"},
        Case{"m dot desk at example dot com", "m.desk@example.com"},
        Case{"dot com at example dot com", "dot com@example.com"},
        Case{"j dot smith dash two at mail dot example dot org", "j.smith-2@mail.example.org"},
        Case{"info at example", std::nullopt},
        Case{"h t t p s colon slash slash example dot com", "https://example.com"},
        Case{"http colon slash slash example dot com slash docs", "http://example.com/docs"},
        Case{"HTTP colon slash slash example dot com", "http://example.com"},
        Case{"w w w dot example dot org", "www.example.org"},
        Case{"w w w . example dot com", "www.example.com"}, Case{"example dot com", "example.com"},
        Case{"Example dot COM", "Example.COM"},
        Case{"example dot com slash page", "example.com/page"},
        Case{"one two three dot example", "123.example"}, Case{"g one dot example", "gone.example"},
        Case{"g mail dot com", "gmail.com"}, Case{"i b m dot com", "ibm.com"},
        Case{"example dot com and more", "example.com and more"},
        Case{"this dot com", std::nullopt}, Case{"hello there", std::nullopt},
        Case{"", std::nullopt}));

// Faults: the local part took every word before "at", and a bare domain swallowed the words
// around it.
INSTANTIATE_TEST_SUITE_P(
    Faults, Electronic,
    ::testing::Values(Case{"write to info at example dot com", "write to info@example.com"},
                      Case{"Help Desk at Example dot COM", "Help Desk@Example.COM"},
                      Case{"called report dot pdf", "called report.pdf"},
                      Case{"visit www dot example dot org today", "visit www.example.org today"},
                      Case{"visit a site dot com", "visit a site.com"},
                      Case{"mail a b c at x dot org", "mail abc@x.org"}));

TEST(SpokenDomain, PassesOnWhatCannotBelongToAnAddress) {
  EXPECT_EQ(spoken_domain(""), "");
  EXPECT_EQ(spoken_domain("example dot com and more"), "example.com and more");
  EXPECT_EQ(spoken_domain("example.com dot org"), "example.com dot org");
  EXPECT_EQ(spoken_domain("site dash one dot net"), "site-1.net");
}

}  // namespace electronic_test
}  // namespace textnorm
