#include "textnorm/src/tn/en/electronic.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <vector>

#include "platform/text/utf8.h"
#include "textnorm/src/lib/whitespace.h"
#include "textnorm/src/tn/en/ascii.h"
#include "textnorm/src/tn/en/number_words.h"

namespace textnorm {
namespace {

constexpr std::array<std::string_view, 4> kProtocolWords = {"http", "https", "www", "ftp"};
constexpr std::array<std::string_view, 10> kGenericTlds = {"com", "org", "net",  "edu", "gov",
                                                           "mil", "int", "info", "biz", "io"};
constexpr std::array<std::string_view, 36> kCountryTlds = {
    "de", "fr", "it", "sm", "uk", "us", "ca", "au", "jp", "cn", "ru", "es",
    "nl", "se", "no", "fi", "dk", "pl", "br", "in", "mx", "kr", "ch", "at",
    "be", "pt", "gr", "ie", "cz", "hu", "ro", "tr", "za", "nz", "sg", "hk"};
constexpr std::array<std::string_view, 5> kBrandWords = {"nvidia", "cuda", "dgx", "rtx", "basepod"};
constexpr std::array<std::string_view, 8> kFileExtensions = {"html", "htm", "xml", "css",
                                                             "json", "php", "asp", "sql"};
constexpr std::array<std::string_view, 16> kCompoundWords = {
    "drive", "sim", "early",      "access",   "program", "rtx", "developer", "basepod",
    "cuda",  "cv",  "enterprise", "services", "nvidia",  "dgx", "pro",       "help"};

template <std::size_t N>
bool isMember(const std::array<std::string_view, N>& set, std::string_view word) {
  return std::find(set.begin(), set.end(), word) != set.end();
}

std::string asciiLower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), ascii_lower);
  return lower;
}

std::string asciiUpper(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  });
  return upper;
}

// A letter of a word: ASCII, or any other alphabetic code point, which stays in its word.
std::size_t letterLength(std::string_view text, std::size_t at) {
  if (is_ascii_letter(text[at])) return 1;
  if (static_cast<unsigned char>(text[at]) < 0x80) return 0;
  const auto c = platform::text::utf8CharacterAt(text, at);
  return c.scalar != U'\uFFFD' && u_isalpha(static_cast<UChar32>(c.scalar)) ? c.length : 0;
}

bool allLetters(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = letterLength(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::optional<std::string> compoundSplit(std::string_view word) {
  std::vector<std::string> pieces;
  std::size_t at = 0;
  while (at < word.size()) {
    std::size_t length = word.size() - at;
    while (length > 0 && !isMember(kCompoundWords, word.substr(at, length))) --length;
    if (length == 0) return std::nullopt;
    const std::string_view piece = word.substr(at, length);
    pieces.push_back(isMember(kBrandWords, piece) ? asciiUpper(piece) : std::string(piece));
    at += length;
  }
  if (pieces.size() < 2) return std::nullopt;
  std::string joined = pieces.front();
  for (std::size_t i = 1; i < pieces.size(); ++i) joined += " " + pieces[i];
  return joined;
}

std::string_view symbolWord(char c) {
  switch (c) {
    case '&':
      return "ampersand";
    case '+':
      return "plus";
    case '-':
      return "dash";
    case '_':
      return "underscore";
    case '~':
      return "tilde";
    default:
      return {};
  }
}

void appendWord(std::string& text, std::string_view word) {
  if (!text.empty()) text += ' ';
  text += word;
}

std::vector<std::string_view> splitAt(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

std::optional<std::string> slashJoinedWords(std::string_view text) {
  if (text.find('/') == std::string_view::npos || text.find('.') != std::string_view::npos ||
      text.find('@') != std::string_view::npos || asciiLower(text) == "and/or") {
    return std::nullopt;
  }
  const std::vector<std::string_view> parts = splitAt(text, '/');
  if (parts.size() < 2) return std::nullopt;
  std::string spoken;
  for (std::string_view part : parts) {
    part = trim_whitespace(part);
    if (part.empty() || !std::all_of(part.begin(), part.end(), is_ascii_letter)) {
      return std::nullopt;
    }
    if (!spoken.empty()) spoken += " slash ";
    spoken += asciiLower(part);
  }
  return spoken;
}

std::optional<std::string> ipv4Address(std::string_view text) {
  const std::vector<std::string_view> parts = splitAt(text, '.');
  if (parts.size() != 4) return std::nullopt;
  std::string spoken;
  for (std::string_view part : parts) {
    if (part.empty() || part.size() > 3 || !all_ascii_digits(part)) return std::nullopt;
    if (!spoken.empty()) spoken += " dot ";
    spoken += digits_to_words(part);
  }
  return spoken;
}

bool hasWhiteSpace(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (whitespace_length(text, at) != 0) return true;
  }
  return false;
}

}  // namespace

std::string read_word(std::string_view word, bool spell_codes, bool last_label) {
  const std::string lower = asciiLower(word);
  if (spell_codes && !last_label) {
    if (auto pieces = compoundSplit(lower)) return *pieces;
  }
  if (lower == "jpg") return "jpeg";
  if (isMember(kProtocolWords, lower)) return asciiUpper(lower);
  if (spell_codes && isMember(kBrandWords, lower)) return asciiUpper(lower);
  if (isMember(kCountryTlds, lower)) return spell_codes || last_label ? asciiUpper(lower) : lower;
  if (last_label && !isMember(kGenericTlds, lower) && spell_codes) return asciiUpper(lower);
  return lower;
}

std::string read_segment(std::string_view text, bool spell_codes, bool last_label) {
  if (text.empty()) return {};
  if (allLetters(text)) return read_word(text, spell_codes, last_label);
  std::string spoken;
  std::size_t at = 0;
  while (at < text.size()) {
    if (std::size_t length = letterLength(text, at); length != 0) {
      std::size_t end = at + length;
      while (end < text.size() && (length = letterLength(text, end)) != 0) end += length;
      appendWord(spoken, read_word(text.substr(at, end - at), spell_codes, false));
      at = end;
      continue;
    }
    if (is_ascii_digit(text[at])) {
      appendWord(spoken, digits_to_words(text.substr(at, 1)));
    } else if (const std::string_view word = symbolWord(text[at]); !word.empty()) {
      appendWord(spoken, word);
    }
    at += platform::text::utf8CharacterAt(text, at).length;
  }
  return spoken;
}

std::string read_url_text(std::string_view text, bool spell_codes) {
  std::vector<std::string> pieces;
  std::size_t runStart = 0;
  for (std::size_t at = 0; at <= text.size(); ++at) {
    const bool end = at == text.size();
    if (!end && text[at] != '.' && text[at] != '/' && text[at] != ':') continue;
    if (at > runStart)
      pieces.push_back(read_segment(text.substr(runStart, at - runStart), spell_codes, false));
    if (!end) pieces.emplace_back(text[at] == '.' ? "dot" : text[at] == '/' ? "slash" : "colon");
    runStart = at + 1;
  }
  if (pieces.size() >= 2 && pieces[pieces.size() - 2] == "dot") {
    const std::string extension = asciiLower(pieces.back());
    if (isMember(kFileExtensions, extension)) pieces.back() = asciiUpper(extension);
  }
  std::string spoken;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) spoken += ' ';
    spoken += pieces[i];
  }
  return spoken;
}

std::string read_domain(std::string_view text, bool spell_codes) {
  const std::size_t slash = text.find('/');
  const std::vector<std::string_view> labels = splitAt(text.substr(0, slash), '.');
  std::string spoken;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) spoken += " dot ";
    spoken += read_segment(labels[i], spell_codes, i + 1 == labels.size());
  }
  if (slash == std::string_view::npos) return spoken;
  return spoken + " slash " + read_url_text(text.substr(slash + 1), spell_codes);
}

bool looks_like_domain(std::string_view text) {
  const std::vector<std::string_view> labels = splitAt(text.substr(0, text.find('/')), '.');
  if (labels.size() < 2) return false;
  if (std::any_of(labels.begin(), labels.end(), [](std::string_view l) { return l.empty(); })) {
    return false;
  }
  const std::string_view last = labels.back();
  if (last.size() < 2 || last.size() > 4 ||
      !std::all_of(last.begin(), last.end(), is_ascii_letter)) {
    return false;
  }
  return std::any_of(labels.begin(), labels.end() - 1, [](std::string_view label) {
    return std::any_of(label.begin(), label.end(), is_ascii_letter);
  });
}

std::optional<std::string> read_email(std::string_view text) {
  const std::size_t at = text.find('@');
  if (at == std::string_view::npos || at == 0 || at + 1 == text.size() ||
      text.find('@', at + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  std::string local;
  for (std::string_view part : splitAt(text.substr(0, at), '.')) {
    if (!local.empty()) local += " dot ";
    local += read_segment(part, true, false);
  }
  return local + " at " + read_domain(text.substr(at + 1), true);
}

std::optional<std::string> tn_electronic(std::string_view span) {
  const std::string_view text = trim_whitespace(span);
  if (text.empty()) return std::nullopt;
  const char first = text.front();
  const char last = text.back();
  if (!is_ascii_letter(first) && !is_ascii_digit(first)) return std::nullopt;
  if (!is_ascii_letter(last) && !is_ascii_digit(last) && last != '/') return std::nullopt;
  if (auto words = slashJoinedWords(text)) return words;
  if (hasWhiteSpace(text)) return std::nullopt;
  if (auto address = ipv4Address(text)) return address;
  if (text.find('@') != std::string_view::npos) return read_email(text);
  const std::string lower = asciiLower(text);
  for (std::string_view scheme : {"https", "http", "ftp", "file"}) {
    if (lower.size() > scheme.size() && lower.starts_with(scheme) && lower[scheme.size()] == ':') {
      const std::string word = scheme == "file" ? std::string(scheme) : asciiUpper(scheme);
      return word + " " + read_url_text(text.substr(scheme.size()), true);
    }
  }
  if (lower.starts_with("www.")) return read_url_text(text, true);
  if (looks_like_domain(text)) return read_domain(text, false);
  return std::nullopt;
}

}  // namespace textnorm
