#include "engine/asr/offline/special_tokens.h"

namespace corvane {
namespace {

// The end (one past "|>") of the special token starting at `at`, or npos.
std::size_t specialTokenEnd(std::string_view text, std::size_t at) {
  if (text.substr(at, 2) != "<|") return std::string_view::npos;
  const std::size_t bar = text.find('|', at + 2);
  if (bar == std::string_view::npos || bar + 1 >= text.size() || text[bar + 1] != '>') {
    return std::string_view::npos;
  }
  return bar + 2;
}

}  // namespace

std::vector<std::string> specialTokenNames(std::string_view text) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t end = specialTokenEnd(text, i);
    if (end == std::string_view::npos) {
      ++i;
      continue;
    }
    names.emplace_back(text.substr(i + 2, end - i - 4));
    i = end;
  }
  return names;
}

std::string withoutSpecialTokens(std::string_view text) {
  std::string kept;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t end = specialTokenEnd(text, i);
    if (end == std::string_view::npos) {
      kept += text[i++];
    } else {
      i = end;
    }
  }
  return kept;
}

}  // namespace corvane
