#include "textnorm/src/lib/joiner.h"

#include <gtest/gtest.h>

namespace textnorm {
namespace {

struct JoinCase {
  std::string_view out;
  std::string_view separator;
  std::string_view text;
  std::string_view joined;
};

class JoinTokenTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinTokenTest, AppendsWithTheSpacingOfTheText) {
  std::string out(GetParam().out);
  join_token(out, GetParam().separator, GetParam().text);
  EXPECT_EQ(out, GetParam().joined);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, JoinTokenTest,
    ::testing::Values(JoinCase{"hello!", "", "world", "hello! world"},
                      JoinCase{"(hello", "", ")", "(hello)"}, JoinCase{"a)", "", "5", "a) 5"},
                      JoinCase{"a\u2013", "", "b", "a\u2013 b"}, JoinCase{"a)", "", ",", "a),"},
                      // Only ASCII letters and digits get the space.
                      JoinCase{"a!", "", "\u00E9", "a!\u00E9"}, JoinCase{"a.", "", "b", "a.b"},
                      JoinCase{"a!", " ", "b", "a! b"}, JoinCase{"", "", "x", "x"},
                      JoinCase{"a!", "", "", "a!"}));

}  // namespace
}  // namespace textnorm
