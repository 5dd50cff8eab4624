#include "textnorm/src/tn/en/digit_groups.h"

#include <algorithm>

#include "textnorm/src/lib/whitespace.h"
#include "textnorm/src/tn/en/ascii.h"
#include "textnorm/src/tn/en/number_words.h"

namespace textnorm {
namespace {

bool isGroupSeparator(char c) { return c == ' ' || c == '(' || c == ')' || c == '-' || c == '.'; }

std::vector<std::string_view> splitAtHyphens(std::string_view text) {
  std::vector<std::string_view> pieces;
  while (true) {
    const std::size_t hyphen = text.find('-');
    pieces.push_back(text.substr(0, hyphen));
    if (hyphen == std::string_view::npos) return pieces;
    text.remove_prefix(hyphen + 1);
  }
}

// "ABC-123-XYZ": letter pieces as written, number pieces as numbers.
std::optional<std::string> hyphenatedCode(std::string_view text) {
  if (text.find('-') == std::string_view::npos) return std::nullopt;
  const std::vector<std::string_view> pieces = splitAtHyphens(text);
  if (pieces.size() < 3) return std::nullopt;
  if (std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
    return std::nullopt;
  }
  bool anyNumber = false;
  bool anyLetters = false;
  for (std::string_view piece : pieces) {
    if (piece.empty()) return std::nullopt;
    if (std::all_of(piece.begin(), piece.end(), is_ascii_digit)) {
      anyNumber = true;
    } else if (std::all_of(piece.begin(), piece.end(), is_ascii_letter)) {
      anyLetters = true;
    } else {
      return std::nullopt;
    }
  }
  if (!anyNumber || !anyLetters) return std::nullopt;
  std::string spoken;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const bool last = i + 1 == pieces.size();
    if (is_ascii_letter(pieces[i].front())) {
      spoken += pieces[i];
      if (!last) spoken += ' ';
      continue;
    }
    const auto value = parse_signed_number(pieces[i]);
    if (!value) return std::nullopt;
    spoken += number_to_words(*value);
    if (!last) spoken += ", ";
  }
  return spoken;
}

}  // namespace

std::vector<std::string> digit_group_split(std::string_view text) {
  std::vector<std::string> groups;
  std::string current;
  for (char c : text) {
    if (is_ascii_digit(c)) {
      current += c;
    } else if (isGroupSeparator(c) && !current.empty()) {
      groups.push_back(std::move(current));
      current.clear();
    }
  }
  if (!current.empty()) groups.push_back(std::move(current));
  return groups;
}

std::optional<std::string> tn_digit_groups(std::string_view span) {
  const std::string_view text = trim_whitespace(span);
  if (text.empty()) return std::nullopt;
  if (auto code = hyphenatedCode(text)) return code;
  const auto digits = std::count_if(text.begin(), text.end(), is_ascii_digit);
  const bool allowed = std::all_of(text.begin(), text.end(), [](char c) {
    return is_ascii_digit(c) || isGroupSeparator(c) || c == '+';
  });
  const bool separated = std::any_of(text.begin(), text.end(), isGroupSeparator);
  if (digits < 7 || !allowed || !separated) return std::nullopt;
  const bool plus = text.front() == '+';
  const std::vector<std::string> groups = digit_group_split(plus ? text.substr(1) : text);
  if (groups.empty()) return std::nullopt;
  std::string spoken;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (i > 0) spoken += ", ";
    if (i == 0 && plus) spoken += "plus ";
    spoken += digits_to_words(groups[i]);
  }
  return spoken;
}

}  // namespace textnorm
