#include "textnorm/src/itn/en/electronic.h"

#include <algorithm>
#include <vector>

#include "textnorm/src/itn/en/cardinal.h"
#include "textnorm/src/itn/en/spoken_text.h"

namespace textnorm {
namespace {

using Words = std::vector<std::string_view>;

bool is_stop_word(std::string_view word) {
  static constexpr std::string_view kStopWords[] = {
      "or",   "an",   "is",   "in",   "on",    "at",    "to",    "of",    "by",    "as",
      "it",   "be",   "do",   "and",  "the",   "for",   "but",   "not",   "are",   "was",
      "has",  "had",  "did",  "may",  "can",   "with",  "from",  "this",  "that",  "were",
      "been", "have", "does", "will", "would", "could", "might", "shall", "should"};
  return std::find(std::begin(kStopWords), std::end(kStopWords), word) != std::end(kStopWords);
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool all_ascii_letters(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), is_ascii_letter);
}

std::optional<std::string_view> domain_symbol(std::string_view lowered) {
  if (lowered == "dot") return ".";
  if (lowered == "dash" || lowered == "hyphen") return "-";
  if (lowered == "slash") return "/";
  if (lowered == "colon") return ":";
  return std::nullopt;
}

std::optional<std::string_view> local_symbol(std::string_view lowered) {
  if (lowered == "dot") return ".";
  if (lowered == "dash" || lowered == "hyphen") return "-";
  if (lowered == "underscore") return "_";
  return std::nullopt;
}

std::optional<char> domain_digit(std::string_view lowered) {
  if (lowered == "o") return std::nullopt;
  return digit_word_value(lowered);
}

bool is_spelled(std::string_view lowered) {
  return (lowered.size() == 1 && (is_ascii_letter(lowered[0]) || is_ascii_digit(lowered[0]))) ||
         digit_word_value(lowered);
}

// Where an address ends at `last` starts: the last word, widened to the left over words joined
// to it by a spoken symbol and over spelled characters. "write to info at …" starts at "info";
// "first underscore last at …" and "i b m dot com" start at their first word. A lone "a" or
// "i" is an article or a pronoun unless it is spelled next to another character.
std::size_t address_start(const Words& lowered, std::size_t last, bool local) {
  std::size_t start = last;
  while (start > 0) {
    const std::string_view before = lowered[start - 1];
    const bool symbol =
        local ? local_symbol(before).has_value() : domain_symbol(before).has_value();
    if (symbol) {
      start = start >= 2 ? start - 2 : 0;
      continue;
    }
    const bool pronoun = before == "a" || before == "i";
    if (is_spelled(before) && (!pronoun || is_spelled(lowered[start]))) {
      --start;
      continue;
    }
    break;
  }
  return start;
}

std::string local_part(const Words& words, const Words& lowered) {
  std::string written;
  bool space_next = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = lowered[i];
    if (i == 0 && word == "dot") {
      written += "dot ";
      continue;
    }
    if (const auto symbol = local_symbol(word)) {
      written += *symbol;
      space_next = false;
      continue;
    }
    if (space_next) written += ' ';
    if (const auto digit = digit_word_value(word)) {
      written += *digit;
      space_next = false;
      continue;
    }
    written += words[i];
    space_next = words[i].size() >= 2 && contains(words[i], ".");
  }
  return written;
}

std::string prefixed(const Words& words, std::size_t start, const std::string& address) {
  if (start == 0) return address;
  return join_words(words, 0, start) + " " + address;
}

std::optional<std::string> email(std::string_view orig, std::string_view s) {
  const std::size_t at = s.find(" at ");
  if (at == std::string_view::npos) return std::nullopt;
  if (!contains(s.substr(at + 4), " dot ")) return std::nullopt;
  const Words words = split_whitespace(orig.substr(0, at));
  const Words lowered = split_whitespace(s.substr(0, at));
  if (words.empty() || words.size() != lowered.size()) return std::nullopt;
  const std::size_t start = address_start(lowered, lowered.size() - 1, true);
  const Words local_words(words.begin() + static_cast<std::ptrdiff_t>(start), words.end());
  const Words local_lowered(lowered.begin() + static_cast<std::ptrdiff_t>(start), lowered.end());
  return prefixed(
      words, start,
      local_part(local_words, local_lowered) + "@" + spoken_domain(orig.substr(at + 4)));
}

std::optional<std::string> web_prefix(std::string_view orig, std::string_view s) {
  static constexpr std::pair<std::string_view, std::string_view> kUrlPrefixes[] = {
      {"h t t p s colon slash slash ", "https://"},
      {"h t t p colon slash slash ", "http://"},
      {"https colon slash slash ", "https://"},
      {"http colon slash slash ", "http://"}};
  for (const auto& [spoken, written] : kUrlPrefixes) {
    if (s.starts_with(spoken))
      return std::string(written) + spoken_domain(orig.substr(spoken.size()));
  }
  for (const std::string_view spoken : {"w w w dot ", "w w w. ", "w w w . "}) {
    if (s.starts_with(spoken)) return "www." + spoken_domain(orig.substr(spoken.size()));
  }
  return std::nullopt;
}

std::optional<std::string> bare_domain(std::string_view orig, std::string_view s) {
  if (!contains(s, " dot ")) return std::nullopt;
  const Words words = split_whitespace(orig);
  const Words lowered = split_whitespace(s);
  if (words.size() != lowered.size()) return std::nullopt;
  const auto dot = std::find(lowered.begin() + 1, lowered.end(), "dot");
  if (dot == lowered.end()) return std::nullopt;
  const std::size_t start =
      address_start(lowered, static_cast<std::size_t>(dot - lowered.begin()) - 1, false);
  const std::string domain = spoken_domain(join_words(words, start, words.size()));
  if (!contains(domain, ".")) return std::nullopt;
  return prefixed(words, start, domain);
}

}  // namespace

std::string spoken_domain(std::string_view text) {
  const Words words = split_whitespace(text);
  std::string written;
  bool symbol_seen = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string lowered = lowercase(words[i]);
    const auto rest = [&] {
      return (written.empty() ? "" : " ") + join_words(words, i, words.size());
    };
    if (lowered.size() >= 2 && is_stop_word(lowered)) return written + rest();
    if (const auto symbol = domain_symbol(lowered)) {
      written += *symbol;
      symbol_seen = true;
      continue;
    }
    if (lowered.size() == 1 && (is_ascii_letter(lowered[0]) || is_ascii_digit(lowered[0]))) {
      const bool next_is_word = i + 1 < words.size() && words[i + 1].size() >= 2 &&
                                all_ascii_letters(words[i + 1]) &&
                                !domain_symbol(lowercase(words[i + 1]));
      if (is_ascii_letter(lowered[0]) && next_is_word) {
        written += lowered;
        written += words[i + 1];
        ++i;
      } else {
        written += words[i];
      }
      continue;
    }
    if (const auto digit = domain_digit(lowered)) {
      written += *digit;
      continue;
    }
    // After a symbol, a label follows a symbol: "example dot org today" ends before "today".
    const bool follows_symbol =
        !symbol_seen ||
        (!written.empty() && contains("./-:", std::string_view(&written.back(), 1)));
    if (words[i].size() >= 2 && all_ascii_letters(words[i]) && follows_symbol) {
      written += words[i];
      continue;
    }
    return written + rest();
  }
  return written;
}

std::optional<std::string> normalize_electronic(std::string_view text) {
  const std::string_view orig = trim_whitespace(text);
  const std::string s = lowercase(orig);
  // Positions found in the lower-case copy are applied to the span itself.
  if (s.size() != orig.size()) return std::nullopt;
  if (auto written = email(orig, s)) return written;
  if (auto written = web_prefix(orig, s)) return written;
  return bare_domain(orig, s);
}

}  // namespace textnorm
