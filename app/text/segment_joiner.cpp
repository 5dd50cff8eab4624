#include "app/text/segment_joiner.h"

#include <array>
#include <string>
#include <vector>

#include "platform/text/characters.h"
#include "platform/text/text_case.h"

namespace sayl {
namespace {

using platform::text::graphemes;

// Words that carry a sentence on: a piece that starts with one continues the previous piece.
bool isContinuationWord(std::string_view lowered) {
  static constexpr std::array<std::string_view, 21> words{
      "and", "but",  "or", "so", "because", "which", "that", "then", "to",    "of",   "with",
      "for", "from", "in", "on", "as",      "than",  "if",   "when", "where", "while"};
  for (const std::string_view word : words) {
    if (word == lowered) return true;
  }
  return false;
}

bool isWordCharacter(std::string_view character) {
  return platform::text::isLetter(character) || character == "'" || character == "\u2019";
}

}  // namespace

std::string joinSegments(std::string_view previous, std::string_view next, bool provisional) {
  const std::string_view p = platform::text::trimmingHorizontalWhitespace(previous);
  const std::string_view n = platform::text::trimmingHorizontalWhitespace(next);
  if (p.empty()) return std::string(next);
  if (n.empty()) return std::string(previous);

  const std::string joined = std::string(p) + " ";
  const std::vector<std::string_view> pCharacters = graphemes(p);
  const std::string_view last = pCharacters.back();
  if (last == "." || last == "?" || last == "!" || last == "\u2026") return joined + std::string(n);

  const std::vector<std::string_view> nCharacters = graphemes(n);
  if (!platform::text::isUppercase(nCharacters.front())) return joined + std::string(n);

  std::size_t wordLength = 0;  // characters of the leading word
  std::size_t wordBytes = 0;
  while (wordLength < nCharacters.size() && isWordCharacter(nCharacters[wordLength])) {
    wordBytes += nCharacters[wordLength].size();
    ++wordLength;
  }
  const std::string_view word = n.substr(0, wordBytes);
  if (provisional && wordBytes == n.size()) return std::string(previous);

  const bool clauseEnd = last == "," || last == ";" || last == ":";
  const bool keepsCapital = word == "I" || word.starts_with("I'") || word.starts_with("I\u2019") ||
                            (wordLength > 1 && platform::text::isUppercase(nCharacters[1]));
  if (!isContinuationWord(platform::text::lowercased(word))) {
    if (!clauseEnd) return std::string(p) + ". " + std::string(n);
    if (keepsCapital) return joined + std::string(n);
  }
  return joined + platform::text::lowercased(nCharacters.front()) +
         std::string(n.substr(nCharacters.front().size()));
}

}  // namespace sayl
