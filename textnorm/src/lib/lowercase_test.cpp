#include "textnorm/src/lib/lowercase.h"

#include <gtest/gtest.h>

namespace textnorm {
namespace {

struct LowercaseCase {
  std::string_view text;
  std::string_view lowered;
};

class LowercaseTest : public ::testing::TestWithParam<LowercaseCase> {};

TEST_P(LowercaseTest, MapsByTheFullUnicodeRules) {
  EXPECT_EQ(lowercase(GetParam().text), GetParam().lowered);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LowercaseTest,
    ::testing::Values(LowercaseCase{"Open AI 42!", "open ai 42!"}, LowercaseCase{"", ""},
                      // Final sigma, a two-scalar mapping, the Kelvin sign.
                      LowercaseCase{"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"},
                      LowercaseCase{"\u0130X", "i\u0307x"}, LowercaseCase{"\u212A", "k"},
                      // Private-use characters pass as they are, in either path.
                      LowercaseCase{"\uE000 PERIOD", "\uE000 period"},
                      LowercaseCase{"\U000F0000\u00C0", "\U000F0000\u00E0"}));

}  // namespace
}  // namespace textnorm
