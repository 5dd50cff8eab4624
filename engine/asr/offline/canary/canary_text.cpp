#include <limits>
#include <string>
#include <string_view>

#include "engine/asr/offline/canary/canary_manager.h"
#include "engine/asr/offline/special_tokens.h"

namespace corvane {
namespace {

constexpr std::string_view canaryWordStart = "\xE2\x96\x81";  // U+2581

bool canaryTrimmed(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string canaryTrim(std::string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && canaryTrimmed(text[first])) ++first;
  while (last > first && canaryTrimmed(text[last - 1])) --last;
  return std::string(text.substr(first, last - first));
}

}  // namespace

std::string CanaryManager::cleanText(std::span<const std::int64_t> tokens) const {
  std::string text;
  const auto& table = *models_.tokenizer;
  for (const std::int64_t token : tokens) {
    if (token < std::numeric_limits<int>::min() || token > std::numeric_limits<int>::max())
      continue;
    const auto found = table.find(static_cast<int>(token));
    if (found != table.end()) text += found->second;
  }
  std::string spaced;
  for (std::size_t i = 0; i < text.size();) {
    if (std::string_view(text).substr(i, canaryWordStart.size()) == canaryWordStart) {
      spaced += ' ';
      i += canaryWordStart.size();
    } else {
      spaced += text[i++];
    }
  }
  return canaryTrim(withoutSpecialTokens(canaryTrim(spaced)));
}

}  // namespace corvane
