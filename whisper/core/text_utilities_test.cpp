#include "whisper/core/text_utilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace text_utilities_test {
namespace {

using ferrowind::TextUtilities;

// Expected sizes from Python's zlib with raw deflate at the default level.
TEST(TextUtilities, RatesAgainstRawDeflate) {
  std::vector<std::int64_t> distinct(100);
  std::iota(distinct.begin(), distinct.end(), 50257);
  struct Case {
    const char* name;
    std::vector<std::int64_t> tokens;
    float deflatedBytes;
  };
  const std::vector<Case> cases = {
      {"a repeated timestamp", std::vector<std::int64_t>(100, 50364), 11},
      {"distinct ids", distinct, 159},
      {"one id", {220}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(TextUtilities::tokenCompressionRatio(c.tokens),
                    4.0f * c.tokens.size() / c.deflatedBytes);
  }
  EXPECT_FLOAT_EQ(TextUtilities::textCompressionRatio(std::string(200, 'a')), 200.0f / 6);
  EXPECT_FLOAT_EQ(
      TextUtilities::textCompressionRatio("The quick brown fox jumps over the lazy dog."),
      44.0f / 45);
  EXPECT_FLOAT_EQ(TextUtilities::textCompressionRatio("héllo wörld ünïcode"), 23.0f / 26);
}

TEST(TextUtilities, AnEmptyWindowDoesNotLookLikeALoop) {
  EXPECT_EQ(TextUtilities::tokenCompressionRatio({}), 0.0f);
  EXPECT_TRUE(std::isinf(TextUtilities::textCompressionRatio("")));
}

}  // namespace
}  // namespace text_utilities_test
