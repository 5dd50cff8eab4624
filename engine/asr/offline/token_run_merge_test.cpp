#include "engine/asr/offline/token_run_merge.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace token_run_merge_test {

using Ids = std::vector<int>;

TEST(TokenRunMergeTest, JoinsOverTheLongestSharedRun) {
  struct Case {
    const char* name;
    Ids soFar;
    Ids next;
    Ids joined;
  };
  Ids long40;
  for (int i = 0; i < 40; ++i) long40.push_back(100 + i);
  Ids shifted(long40.begin() + 2, long40.begin() + 6);  // a run before the last 32 ids
  shifted.push_back(7);
  const std::vector<Case> cases{
      {"run of four", {1, 2, 3, 4, 5, 6}, {3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"run of three joins whole",
       {1, 2, 3, 4, 5, 6},
       {4, 5, 6, 7, 8},
       {1, 2, 3, 4, 5, 6, 4, 5, 6, 7, 8}},
      // What followed the run in the ids so far is replaced by the next window's continuation.
      {"ids after the run are cut", {1, 2, 3, 4, 9}, {1, 2, 3, 4, 7}, {1, 2, 3, 4, 7}},
      {"first of two equal runs",
       {1, 2, 3, 4},
       {1, 2, 3, 4, 8, 1, 2, 3, 4, 9},
       {1, 2, 3, 4, 8, 1, 2, 3, 4, 9}},
      {"empty so far", {}, {1, 2}, {1, 2}},
      {"empty next", {1, 2}, {}, {1, 2}},
      {"run outside the span", long40, shifted,
       [&] {
         Ids all = long40;
         all.insert(all.end(), shifted.begin(), shifted.end());
         return all;
       }()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(longestCommonTokenRun(c.soFar, c.next, 32, 4), c.joined) << c.name;
  }
}

Ids parsedIds(const std::string& text) {
  Ids ids;
  std::istringstream words(text);
  std::string word;
  while (words >> word) {
    int id = 0;
    std::from_chars(word.data(), word.data() + word.size(), id);
    ids.push_back(id);
  }
  return ids;
}

// Random windows against Python's difflib longest match with the same tie rule.
TEST(TokenRunMergeTest, AgreesWithDifflibOnRandomIds) {
  const platform::testing::TemporaryFolder folder;
  const auto table = folder.path() / "joins.txt";
  const std::string command = std::string("/usr/bin/python3 '") + CORVANE_TOKEN_RUN_REFERENCE +
                              "' '" + table.string() + "' 27 400";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(table);
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    const auto first = line.find('|');
    const auto second = line.find('|', first + 1);
    const Ids soFar = parsedIds(line.substr(0, first));
    const Ids next = parsedIds(line.substr(first + 1, second - first - 1));
    EXPECT_EQ(longestCommonTokenRun(soFar, next, 32, 4), parsedIds(line.substr(second + 1)))
        << line;
    ++checked;
  }
  EXPECT_EQ(checked, 400);
}

}  // namespace token_run_merge_test
}  // namespace corvane
