#include "engine/tts/paradee/paradee_sentences.h"

#include "platform/text/characters.h"

namespace corvane {

namespace {

bool endsParadeeSentence(std::string_view character) {
  return character == "." || character == "!" || character == "?" || character == "\u2026";
}

}  // namespace

std::vector<std::string> paradeeSentences(std::string_view text) {
  std::vector<std::string> segments;
  std::string current;
  std::string_view previous;
  bool skippingWhitespace = false;
  const auto finish = [&] {
    segments.push_back(std::move(current));
    current.clear();
    previous = {};
    skippingWhitespace = true;
  };
  for (const std::string_view character : platform::text::graphemes(text)) {
    const bool whitespace = platform::text::isWhitespace(character);
    if (skippingWhitespace && whitespace) continue;
    skippingWhitespace = false;
    if (platform::text::isLineBreak(character)) {
      finish();
    } else if (whitespace && endsParadeeSentence(previous)) {
      finish();
    } else {
      current.append(character);
      previous = character;
    }
  }
  segments.push_back(std::move(current));

  std::vector<std::string> sentences;
  for (const std::string& segment : segments) {
    const std::string_view trimmed = platform::text::trimmingHorizontalWhitespace(segment);
    if (!trimmed.empty()) sentences.emplace_back(trimmed);
  }
  return sentences;
}

}  // namespace corvane
