#include "app/text/dictated_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace sayl {
namespace {

struct DictatedCase {
  const char* name;
  std::string text;
  std::string intoTerminal;
  std::string elsewhere;

  friend void PrintTo(const DictatedCase& c, std::ostream* out) { *out << c.name; }
};

class DictatedTextTest : public ::testing::TestWithParam<DictatedCase> {};

TEST_P(DictatedTextTest, ATerminalGetsNoControlCharacterAndNoWindowGetsEscape) {
  EXPECT_EQ(dictatedText(GetParam().text, true), GetParam().intoTerminal);
  EXPECT_EQ(dictatedText(GetParam().text, false), GetParam().elsewhere);
}

INSTANTIATE_TEST_SUITE_P(
    Snippets, DictatedTextTest,
    ::testing::Values(DictatedCase{"PlainWords", "Hello, café — done.", "Hello, café — done.",
                                   "Hello, café — done."},
                      DictatedCase{"LineFeed", "ls\ntouch x\n", "ls touch x ", "ls\ntouch x\n"},
                      DictatedCase{"CarriageReturnLineFeedIsOneBreak", "one\r\ntwo\rthree",
                                   "one two three", "one\r\ntwo\rthree"},
                      DictatedCase{"UnicodeBreaks", "a\u2028b\u2029c\u0085d", "a b c d",
                                   "a\u2028b\u2029c\u0085d"},
                      DictatedCase{"TabStays", "name\tvalue", "name\tvalue", "name\tvalue"},
                      DictatedCase{"Escape", "go\x1b:q!", "go:q!", "go:q!"},
                      // The end-of-paste marker would let what follows it run as typed.
                      DictatedCase{"EndOfBracketedPaste", "a\x1b[201~\nrm -rf x\n",
                                   "a[201~ rm -rf x ", "a[201~\nrm -rf x\n"},
                      DictatedCase{"OtherControls",
                                   "bell\a del\x7f nul" + std::string(1, '\0') + " csi\u009b",
                                   "bell del nul csi",
                                   "bell\a del\x7f nul" + std::string(1, '\0') + " csi\u009b"},
                      // Both ends of the C1 range go, and what stands just past them stays.
                      DictatedCase{"EdgesOfTheC1Range", "\u0080a\u009fb\u00a0c", "ab\u00a0c",
                                   "\u0080a\u009fb\u00a0c"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sayl
