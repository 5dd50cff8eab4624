#include "textnorm/src/tn/en/symbols.h"

#include <algorithm>
#include <array>

#include "platform/text/utf8.h"
#include "textnorm/src/lib/whitespace.h"
#include "textnorm/src/tn/en/ascii.h"
#include "textnorm/src/tn/en/number_words.h"

namespace textnorm {
namespace {

struct SymbolWord {
  char32_t symbol;
  std::string_view word;
};

constexpr std::array<SymbolWord, 12> kSymbolWords = {{{U'#', "hash"},
                                                      {U'$', "dollar"},
                                                      {U'%', "percent"},
                                                      {U'&', "and"},
                                                      {U'*', "asterisk"},
                                                      {U'+', "plus"},
                                                      {U'=', "equals"},
                                                      {U'@', "at"},
                                                      {U'£', "pound"},
                                                      {U'¥', "yen"},
                                                      {U'₩', "won"},
                                                      {U'€', "euro"}}};

constexpr std::array<SymbolWord, 23> kSpelledSymbols = {
    {{U'#', "hash"},       {U'$', "dollar"},     {U'%', "percent"},
     {U'&', "and"},        {U'*', "asterisk"},   {U'+', "plus"},
     {U'/', "slash"},      {U'=', "equal sign"}, {U'@', "at"},
     {U'^', "circumflex"}, {U'_', "underscore"}, {U'|', "vertical bar"},
     {U'~', "tilde"},      {U'£', "pound"},      {U'¥', "yen"},
     {U'§', "section"},    {U'©', "copyright"},  {U'®', "registered trademark"},
     {U'°', "degree"},     {U'º', "degree"},     {U'₩', "won"},
     {U'€', "euro"},       {U'™', "trademark"}}};

template <std::size_t N>
std::string_view wordOf(const std::array<SymbolWord, N>& table, char32_t symbol) {
  const auto found = std::find_if(table.begin(), table.end(),
                                  [&](const SymbolWord& row) { return row.symbol == symbol; });
  return found == table.end() ? std::string_view{} : found->word;
}

void appendPiece(std::string& output, std::string_view piece) {
  if (!output.empty() && output.back() != '-' && output.back() != '/') output += ' ';
  output += piece;
}

// Digits among letters: short and round numbers are numbers, the rest digit by digit.
std::string digitStretchWords(std::string_view digits, bool runHasLetter) {
  const auto asNumber = [&] { return number_to_words(*parse_signed_number(digits)); };
  if (!runHasLetter) {
    return digits.front() != '0' && digits.size() <= 4 ? asNumber() : digits_to_words(digits);
  }
  if (digits.front() == '0') return digits_to_words(digits);
  const bool round = std::all_of(digits.begin() + 1, digits.end(), [](char c) { return c == '0'; });
  if (digits.size() <= 2 || (round && digits.size() <= 18)) return asNumber();
  return digits_to_words(digits);
}

std::optional<std::string> numberPerLetter(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos || slash == 0) return std::nullopt;
  const std::string_view digits = text.substr(0, slash);
  const std::string_view after = text.substr(slash + 1);
  if (!all_ascii_digits(digits) || after.size() != 1 || !is_ascii_letter(after.front())) {
    return std::nullopt;
  }
  const auto value = parse_signed_number(digits);
  if (!value) return std::nullopt;
  const char letter =
      after.front() >= 'a' ? static_cast<char>(after.front() - 'a' + 'A') : after.front();
  return number_to_words(*value) + " per " + letter;
}

}  // namespace

bool read_symbol_run(std::string_view run, std::string& output) {
  const bool hasLetter = std::any_of(run.begin(), run.end(), is_ascii_letter);
  std::size_t at = 0;
  while (at < run.size()) {
    const char c = run[at];
    std::size_t end = at + 1;
    if (is_ascii_letter(c)) {
      while (end < run.size() && is_ascii_letter(run[end])) ++end;
      appendPiece(output, run.substr(at, end - at));
    } else if (is_ascii_digit(c)) {
      while (end < run.size() && is_ascii_digit(run[end])) ++end;
      appendPiece(output, digitStretchWords(run.substr(at, end - at), hasLetter));
    } else {
      const auto symbol = platform::text::utf8CharacterAt(run, at);
      // Before a number "#" is said "number": "#1" number one.
      const bool numberSign = c == '#' && at + 1 < run.size() && is_ascii_digit(run[at + 1]);
      const std::string_view word = numberSign ? "number" : wordOf(kSymbolWords, symbol.scalar);
      if (word.empty()) return false;
      appendPiece(output, word);
      end = at + symbol.length;
    }
    at = end;
  }
  return true;
}

std::optional<std::string> tn_symbols(std::string_view span) {
  const std::string_view text = trim_whitespace(span);
  if (text.empty()) return std::nullopt;
  for (std::size_t at = 0; at < text.size();) {
    const auto c = platform::text::utf8CharacterAt(text, at);
    const bool allowed = (c.scalar < 0x80 && (is_ascii_letter(static_cast<char>(c.scalar)) ||
                                              is_ascii_digit(static_cast<char>(c.scalar)))) ||
                         c.scalar == U'-' || c.scalar == U'/' ||
                         !wordOf(kSymbolWords, c.scalar).empty();
    if (!allowed) return std::nullopt;
    at += c.length;
  }
  if (std::none_of(text.begin(), text.end(), is_ascii_digit)) return std::nullopt;
  // A model name such as B2 or MP1 is left to the other classes.
  const bool capitalsThenLowDigit =
      text.size() >= 2 &&
      std::all_of(text.begin(), text.end() - 1, [](char c) { return c >= 'A' && c <= 'Z'; }) &&
      (text.back() == '0' || text.back() == '1' || text.back() == '2');
  if (capitalsThenLowDigit) return std::nullopt;
  if (auto reading = numberPerLetter(text)) return reading;
  std::string output;
  std::size_t runStart = 0;
  for (std::size_t at = 0; at <= text.size(); ++at) {
    if (at < text.size() && text[at] != '-' && text[at] != '/') continue;
    if (!read_symbol_run(text.substr(runStart, at - runStart), output)) return std::nullopt;
    if (at < text.size()) output += text[at];
    runStart = at + 1;
  }
  return output;
}

std::optional<std::string> tn_symbol_words(std::string_view span) {
  const std::string_view text = trim_whitespace(span);
  if (text.empty()) return std::nullopt;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (whitespace_length(text, at) != 0) return std::nullopt;
  }
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), ascii_lower);
  if (lower == "and/or") return std::nullopt;
  std::string spoken;
  bool symbolRead = false;
  bool letterPiece = false;
  bool digitPiece = false;
  std::size_t at = 0;
  const auto append = [&](std::string_view piece) {
    if (!spoken.empty()) spoken += ' ';
    spoken += piece;
  };
  while (at < text.size()) {
    std::size_t end = at + 1;
    if (is_ascii_letter(text[at])) {
      while (end < text.size() && is_ascii_letter(text[end])) ++end;
      append(text.substr(at, end - at));
      letterPiece = true;
    } else if (is_ascii_digit(text[at])) {
      while (end < text.size() && is_ascii_digit(text[end])) ++end;
      append(digits_to_words(text.substr(at, end - at)));
      digitPiece = true;
    } else {
      const auto symbol = platform::text::utf8CharacterAt(text, at);
      const std::string_view word = wordOf(kSpelledSymbols, symbol.scalar);
      if (word.empty()) return std::nullopt;
      append(word);
      symbolRead = true;
      end = at + symbol.length;
    }
    at = end;
  }
  const bool hasLowerCase =
      std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  if (!symbolRead && !(hasLowerCase && letterPiece && digitPiece)) return std::nullopt;
  return spoken;
}

}  // namespace textnorm
