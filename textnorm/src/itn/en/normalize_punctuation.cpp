#include "textnorm/src/itn/en/normalize_punctuation.h"

#include <array>
#include <utility>

#include "textnorm/src/lib/lowercase.h"
#include "textnorm/src/lib/whitespace.h"

namespace textnorm {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 38> kPunctuationWords = {{
    {"exclamation point", "!"},
    {"exclamation mark", "!"},
    {"question mark", "?"},
    {"open parenthesis", "("},
    {"close parenthesis", ")"},
    {"left parenthesis", "("},
    {"right parenthesis", ")"},
    {"open bracket", "["},
    {"close bracket", "]"},
    {"left bracket", "["},
    {"right bracket", "]"},
    {"open brace", "{"},
    {"close brace", "}"},
    {"left brace", "{"},
    {"right brace", "}"},
    {"double quote", "\""},
    {"single quote", "'"},
    {"forward slash", "/"},
    {"back slash", "\\"},
    {"period", "."},
    {"dot", "."},
    {"comma", ","},
    {"colon", ":"},
    {"semicolon", ";"},
    {"hyphen", "-"},
    {"dash", "-"},
    {"ellipsis", "..."},
    {"ampersand", "&"},
    {"asterisk", "*"},
    {"at sign", "@"},
    {"hash", "#"},
    {"percent", "%"},
    {"plus", "+"},
    {"equals", "="},
    {"tilde", "~"},
    {"underscore", "_"},
    {"pipe", "|"},
    {"slash", "/"},
}};

constexpr std::size_t kLongestName = std::string_view("exclamation point").size();

}  // namespace

std::optional<std::string> normalize_punctuation(std::string_view text) {
  // Lower-casing shrinks a scalar to no less than a third of its bytes ("\u212A" is "k"), so a
  // longer span cannot be a name; sentence mode offers many such spans.
  if (trim_whitespace(text).size() > 3 * kLongestName) return std::nullopt;
  const std::string lowered = lowercase(text);
  const std::string_view name = trim_whitespace(lowered);
  for (const auto& [spoken, mark] : kPunctuationWords) {
    if (spoken == name) return std::string(mark);
  }
  return std::nullopt;
}

}  // namespace textnorm
