#include "app/text/engine_text_sanitizer.h"

#include <memory>
#include <vector>

#include "app/text/guarded_matching.h"
#include "app/text/loanword_accents.h"
#include "platform/text/characters.h"
#include "platform/text/regex.h"

namespace sayl {
namespace {

using platform::text::Regex;
using platform::text::RegexError;
using platform::text::RegexOptions;

constexpr std::string_view specialTokenAlternation =
    R"((?:<unk>|<pad>|<blank>|</?s>|<\|[^|<>\s]{1,24}\|>|<[a-z]{2,3}-[A-Z]{2}>))";

std::unique_ptr<const Regex> compiledOrAbsent(const std::string& pattern, RegexOptions options) {
  try {
    return std::make_unique<const Regex>(pattern, options);
  } catch (const RegexError&) {
    return nullptr;
  }
}

const Regex* spaceBeforeSpecialTokensRegex() {
  static const std::unique_ptr<const Regex> regex =
      compiledOrAbsent("[ \\t]+" + std::string(specialTokenAlternation) + "+(?=[ \\t,.;:!?]|$)",
                       RegexOptions::anchorsMatchLines);
  return regex.get();
}

const Regex* specialTokenRunRegex() {
  static const std::unique_ptr<const Regex> regex =
      compiledOrAbsent(std::string(specialTokenAlternation) + "+", RegexOptions::none);
  return regex.get();
}

// The text before the token an engine is still writing: the first of the last three words that
// holds a "<" is cut at it.
std::string_view withoutUnfinishedToken(std::string_view text) {
  struct Piece {
    std::size_t start;
    std::string_view text;
  };
  std::vector<Piece> pieces;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    if (end > start) pieces.push_back({start, text.substr(start, end - start)});
    start = end + 1;
  }
  const std::size_t first = pieces.size() > 3 ? pieces.size() - 3 : 0;
  for (std::size_t index = first; index < pieces.size(); ++index) {
    const std::size_t bracket = pieces[index].text.find('<');
    if (bracket != std::string_view::npos) return text.substr(0, pieces[index].start + bracket);
  }
  return text;
}

}  // namespace

std::string sanitizeEngineText(std::string_view text, bool isPartial) {
  if (text.find('<') == std::string_view::npos) return std::string(text);
  std::string result = LoanwordAccents::restore(text, false);
  if (isPartial) result = std::string(withoutUnfinishedToken(result));
  if (const Regex* regex = spaceBeforeSpecialTokensRegex()) {
    result = replacingMatchesOrKeeping(*regex, result, "");
  }
  if (const Regex* regex = specialTokenRunRegex()) {
    result = replacingMatchesOrKeeping(*regex, result, "");
  }
  return std::string(platform::text::trimmingHorizontalWhitespace(result));
}

}  // namespace sayl
