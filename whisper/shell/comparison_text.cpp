#include "whisper/shell/comparison_text.h"

#include <algorithm>

#include "platform/text/characters.h"
#include "platform/text/text_case.h"

namespace larkspur {

std::string normalizedForComparison(std::string_view text) {
  std::string lowered = platform::text::lowercased(text);
  std::replace(lowered.begin(), lowered.end(), '-', ' ');
  std::string kept;
  for (const auto character : platform::text::graphemes(lowered)) {
    if (!platform::text::isPunctuation(character)) kept += character;
  }
  std::string collapsed;
  for (const char c : kept) {
    if (c == ' ' && !collapsed.empty() && collapsed.back() == ' ') continue;
    collapsed += c;
  }
  return platform::text::precomposed(platform::text::trimmingWhitespace(collapsed));
}

}  // namespace larkspur
