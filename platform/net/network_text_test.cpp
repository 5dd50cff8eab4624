#include "platform/net/network_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/text/utf8.h"

namespace platform::net {
namespace {

struct EscapeCase {
  std::string text;
  std::string shown;
  bool hasControls;
  bool utf8 = true;
};

std::ostream& operator<<(std::ostream& out, const EscapeCase& c) {
  return out << ::testing::PrintToString(c.text);
}

class NetworkTextTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(NetworkTextTest, AreWrittenAsEscapes) {
  const EscapeCase& c = GetParam();
  EXPECT_EQ(withControlsEscaped(c.text), c.shown);
  EXPECT_EQ(hasControlCharacters(c.text), c.hasControls);
  // What is no UTF-8 shows as "\xNN" escapes, and only that.
  EXPECT_EQ(text::isValidUtf8(c.text),
            c.shown.find("\\x") == std::string::npos ||
                c.text.find_first_of(std::string("\x1b\x7f\0", 3)) != std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkTextTest,
    ::testing::Values(
        EscapeCase{"", "", false}, EscapeCase{"model/encoder.bin", "model/encoder.bin", false},
        // Letters of every script, and a backslash, stay as they are.
        EscapeCase{"Modèle Ω 模型 \xf0\x9f\x8e\x99 a\\b", "Modèle Ω 模型 \xf0\x9f\x8e\x99 a\\b",
                   false},
        // A forged log line and a terminal's colour.
        EscapeCase{"<html>\r\n[ERROR] forged", "<html>\\r\\n[ERROR] forged", true},
        EscapeCase{"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m", true},
        EscapeCase{std::string("a\0b", 3), "a\\x00b", true},
        EscapeCase{"tab\tdel\x7f", "tab\\tdel\\x7f", true},
        // C1 controls in UTF-8: U+009B reads as ESC [ on a terminal, U+0085 as a line break.
        EscapeCase{"\xc2\x9b"
                   "31m",
                   "\\u009b31m", true},
        EscapeCase{"next\xc2\x85line", "next\\u0085line", true},
        EscapeCase{"\xc2\xa0", "\xc2\xa0", false},
        EscapeCase{"line\xe2\x80\xa8"
                   "break\xe2\x80\xa9",
                   "line\\u2028break\\u2029", true},
        // Bytes that are no UTF-8: a bare C1 byte, a cut character, an overlong slash, a
        // surrogate, a value past U+10FFFF.
        EscapeCase{"\x9b"
                   "31m",
                   "\\x9b31m", false, false},
        EscapeCase{"cut \xe6\xa8", "cut \\xe6\\xa8", false, false},
        EscapeCase{"\xc0\xaf", "\\xc0\\xaf", false, false},
        EscapeCase{"\xed\xa0\x80", "\\xed\\xa0\\x80", false, false},
        EscapeCase{"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", false, false}));

}  // namespace
}  // namespace platform::net
