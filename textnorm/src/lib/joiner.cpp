#include "textnorm/src/lib/joiner.h"

namespace textnorm {

namespace {

bool endsWithClosingMark(std::string_view out) {
  if (out.empty()) return false;
  switch (out.back()) {
    case '!':
    case ')':
    case '?':
    case ']':
    case '}':
      return true;
    default:
      return out.ends_with("\u2013");
  }
}

bool isAsciiLetterOrDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

void join_token(std::string& out, std::string_view separator, std::string_view text) {
  if (!separator.empty()) {
    out += separator;
  } else if (endsWithClosingMark(out) && !text.empty() && isAsciiLetterOrDigit(text.front())) {
    out += ' ';
  }
  out += text;
}

}  // namespace textnorm
