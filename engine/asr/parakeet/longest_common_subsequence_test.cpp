#include "engine/asr/parakeet/longest_common_subsequence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace corvane {
namespace {

std::vector<SequenceMatch> lcs(const std::string& left, const std::string& right) {
  return longestCommonSubsequence(std::vector<char>(left.begin(), left.end()),
                                  std::vector<char>(right.begin(), right.end()),
                                  [](char a, char b) { return a == b; });
}

TEST(LongestCommonSubsequenceTest, MatchesInIncreasingOrderOfBothSides) {
  EXPECT_EQ(lcs("abcbdab", "bdcaba"),
            (std::vector<SequenceMatch>{{3, 0, 1}, {4, 1, 1}, {5, 3, 1}, {6, 4, 1}}))
      << "the read-back steps back in the right sequence on ties";
  EXPECT_EQ(lcs("abc", "abc"), (std::vector<SequenceMatch>{{0, 0, 1}, {1, 1, 1}, {2, 2, 1}}));
  EXPECT_TRUE(lcs("abc", "xyz").empty());
  EXPECT_TRUE(lcs("", "abc").empty());
}

TEST(LongestCommonSubsequenceTest, UsesTheGivenMatchAcrossElementTypes) {
  const std::vector<int> left{10, 20, 30};
  const std::vector<double> right{21.0, 29.0};
  const auto matches =
      longestCommonSubsequence(left, right, [](int a, double b) { return std::abs(a - b) <= 1.0; });
  EXPECT_EQ(matches, (std::vector<SequenceMatch>{{1, 0, 1}, {2, 1, 1}}));
}

}  // namespace
}  // namespace corvane
