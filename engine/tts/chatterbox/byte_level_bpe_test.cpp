#include "engine/tts/chatterbox/byte_level_bpe.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace corvane {
namespace byte_level_bpe_test {
namespace {

using Units = std::vector<std::string>;

TEST(ByteLevelBpeTest, MapsEveryByteToItsOwnPrintableCharacter) {
  const ByteChars table = makeByteChars();
  EXPECT_EQ(table[0], "\u0100");
  EXPECT_EQ(table[' '], "\u0120");
  EXPECT_EQ(table['\n'], "\u010A");
  EXPECT_EQ(table['!'], "!");
  EXPECT_EQ(table[126], "~");
  EXPECT_EQ(table[127], "\u0121");
  EXPECT_EQ(table[161], "\u00A1");
  EXPECT_EQ(table[173], "\u0143");  // the last of the 68 remapped bytes
  EXPECT_EQ(table[255], "\u00FF");
  EXPECT_EQ(std::set<std::string>(table.begin(), table.end()).size(), 256u);
  EXPECT_EQ(byteToUnicodeTable(), table);
  EXPECT_EQ(byteLevelSymbols("é a", table), (Units{"\u00C3", "\u00A9", "\u0120", "a"}));
  EXPECT_TRUE(byteLevelUnits("", table).empty());
}

struct MergeCase {
  const char* name;
  Units units;
  BpeMergeRanks ranks;
  Units merged;
};

TEST(ByteLevelBpeTest, MergesTheLowestRankLeftmostFirst) {
  const std::vector<MergeCase> cases = {
      {"equal ranks take the leftmost", {"a", "b", "c"}, {{"a b", 0}, {"b c", 0}}, {"ab", "c"}},
      {"lower rank first", {"a", "b", "c"}, {{"a b", 5}, {"b c", 1}}, {"a", "bc"}},
      {"merges build on merges",
       {"l", "o", "w", "e", "r"},
       {{"l o", 0}, {"lo w", 1}, {"e r", 2}, {"low er", 3}},
       {"lower"}},
      {"no rank stops", {"x", "y"}, {{"y x", 0}}, {"x", "y"}},
      {"one unit stays", {"x"}, {{"x x", 0}}, {"x"}},
  };
  for (const MergeCase& c : cases) {
    EXPECT_EQ(applyMerges(c.units, c.ranks), c.merged) << c.name;
    EXPECT_EQ(bpeMerge(c.units, c.ranks), c.merged) << c.name;
  }
}

}  // namespace
}  // namespace byte_level_bpe_test
}  // namespace corvane
