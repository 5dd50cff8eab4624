#include "textnorm/src/tn/en/white_space.h"

#include <array>

namespace textnorm {
namespace {

// The UTF-8 forms of the White_Space characters outside ASCII.
constexpr std::array<std::string_view, 19> kWideSpaces = {
    "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
    "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A",
    "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};

std::size_t trailingWhiteSpaceLength(std::string_view text) {
  if (text.empty()) return 0;
  const char last = text.back();
  if (last == ' ' || (last >= '\t' && last <= '\r')) return 1;
  for (std::string_view space : kWideSpaces) {
    if (text.ends_with(space)) return space.size();
  }
  return 0;
}

}  // namespace

std::size_t leading_white_space_length(std::string_view text) {
  if (text.empty()) return 0;
  const char first = text.front();
  if (first == ' ' || (first >= '\t' && first <= '\r')) return 1;
  for (std::string_view space : kWideSpaces) {
    if (text.starts_with(space)) return space.size();
  }
  return 0;
}

std::string_view trim_white_space_end(std::string_view text) {
  while (const std::size_t length = trailingWhiteSpaceLength(text)) text.remove_suffix(length);
  return text;
}

std::string_view trim_white_space(std::string_view text) {
  while (const std::size_t length = leading_white_space_length(text)) text.remove_prefix(length);
  while (const std::size_t length = trailingWhiteSpaceLength(text)) text.remove_suffix(length);
  return text;
}

}  // namespace textnorm
