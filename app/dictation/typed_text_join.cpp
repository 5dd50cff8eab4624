#include "app/dictation/typed_text_join.h"

#include <vector>

#include "platform/text/characters.h"

namespace sayl {
namespace {

std::string_view withoutLeadingHorizontalWhitespace(std::string_view text) {
  const std::string_view trimmed = platform::text::trimmingHorizontalWhitespace(text);
  // Trimming takes both ends; only the start is wanted.
  if (trimmed.empty()) return trimmed;
  return text.substr(static_cast<std::size_t>(trimmed.data() - text.data()));
}

bool endsWithWhitespace(std::string_view text) {
  const std::vector<std::string_view> characters = platform::text::graphemes(text);
  return !characters.empty() && platform::text::isWhitespace(characters.back());
}

}  // namespace

std::string pieceAfterTypedText(std::string_view typed, std::string_view piece) {
  const bool nothingVisible = platform::text::trimmingWhitespace(typed).empty();
  if (nothingVisible || endsWithWhitespace(typed)) {
    return std::string(withoutLeadingHorizontalWhitespace(piece));
  }
  return std::string(piece);
}

TypedTextJoin joinTypedText(std::string_view typed, std::string_view remainder) {
  std::string rest = pieceAfterTypedText(typed, remainder);
  std::string text(typed);
  text += rest;
  return {std::move(text), std::move(rest)};
}

}  // namespace sayl
