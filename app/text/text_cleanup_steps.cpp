#include "app/text/text_cleanup_steps.h"

#include <array>
#include <memory>
#include <vector>

#include "app/text/guarded_matching.h"
#include "app/text/regex_cache.h"
#include "platform/text/characters.h"
#include "platform/text/regex.h"
#include "platform/text/replace_all.h"
#include "platform/text/text_case.h"

namespace sayl {
namespace {

using platform::text::Regex;
using platform::text::RegexError;
using platform::text::RegexOptions;
using platform::text::replaceAll;

// Replaces until none is left, for runs that one pass only shortens.
void replaceRepeatedly(std::string& text, std::string_view from, std::string_view to) {
  while (text.find(from) != std::string::npos) replaceAll(text, from, to);
}

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t at = text.find('\n'); at != std::string_view::npos;
       at = text.find('\n', start)) {
    lines.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  lines.push_back(text.substr(start));
  return lines;
}

bool isLeadingPunctuation(char c) {
  return c == ',' || c == '.' || c == ';' || c == ':' || c == '!' || c == '?';
}

std::string fixedLine(std::string_view line, std::string_view reference) {
  const std::string_view referenceStart = platform::text::trimmingWhitespace(reference);
  if (referenceStart.empty() || isLeadingPunctuation(referenceStart.front())) {
    return std::string(line);
  }
  while (!line.empty() && isLeadingPunctuation(line.front())) {
    line = platform::text::trimmingHorizontalWhitespace(line.substr(1));
  }
  return std::string(line);
}

const Regex* sentenceStartRegex() {
  static const std::unique_ptr<const Regex> regex = []() -> std::unique_ptr<const Regex> {
    try {
      return std::make_unique<const Regex>(
          "(^|[.!?]\\s+)([\"'\u201C\u201D\u2018\u2019\\(\\[]*)(\\p{Ll})");
    } catch (const RegexError&) {
      return nullptr;
    }
  }();
  return regex.get();
}

bool isCapitalizationException(std::string_view lowered) {
  static constexpr std::array<std::string_view, 10> words{
      "iphone", "ipad", "ipod", "imac", "icloud", "itunes", "imessage", "ios", "macos", "ebay"};
  for (const std::string_view word : words) {
    if (word == lowered) return true;
  }
  return false;
}

// The word that starts at `start`: letters, marks and straight apostrophes. Only the word is
// cut into characters, not the rest of the text after every sentence start.
std::string_view wordAt(std::string_view text, std::size_t start) {
  return platform::text::leadingCharacters(text.substr(start), [](std::string_view character) {
    return character == "'" || platform::text::isLettersAndMarksOnly(character);
  });
}

}  // namespace

std::string normalizeSpacing(std::string_view text) {
  std::string result(text);
  replaceRepeatedly(result, "  ", " ");
  for (const std::string_view mark : {",", ".", "!", "?", ";", ":"}) {
    replaceAll(result, " " + std::string(mark), mark);
  }
  result = repairPunctuation(result);
  std::string trimmedLines;
  trimmedLines.reserve(result.size());
  bool first = true;
  for (const std::string_view line : splitLines(result)) {
    if (!first) trimmedLines += '\n';
    trimmedLines += platform::text::trimmingHorizontalWhitespace(line);
    first = false;
  }
  replaceRepeatedly(trimmedLines, "\n\n\n", "\n\n");
  return std::string(platform::text::trimmingWhitespace(trimmedLines));
}

std::string repairPunctuation(std::string_view text) {
  struct Repair {
    std::string_view pattern;
    std::string_view replacementTemplate;
  };
  static constexpr std::array<Repair, 6> repairs{{
      {R"(([,;:!?])\1+)", "$1"},
      {R"(\.{4,})", "..."},
      {R"((?<!\.)\.{2}(?!\.))", "."},
      {R"(([.!?;:]),+)", "$1"},
      {R"(([!?;:])\.(?!\.))", "$1"},
      {R"(,([.!?;:]))", "$1"},
  }};
  std::string result(text);
  for (const Repair& repair : repairs) {
    const auto regex = RegexCache::shared().cachedRegex(repair.pattern, RegexOptions::none);
    if (!regex) continue;
    result = replacingMatchesOrKeeping(*regex, result, repair.replacementTemplate);
  }
  return result;
}

std::string stripLeadingPunctuation(std::string_view text, std::string_view reference) {
  const std::vector<std::string_view> lines = splitLines(text);
  const std::vector<std::string_view> referenceLines =
      splitLines(platform::text::trimmingWhitespace(reference));
  const bool lineByLine = lines.size() == referenceLines.size();
  std::string result;
  result.reserve(text.size());
  for (std::size_t index = 0; index < lines.size(); ++index) {
    if (index > 0) result += '\n';
    if (lineByLine) {
      result += fixedLine(lines[index], referenceLines[index]);
    } else if (index == 0) {
      result += fixedLine(lines[index], reference);
    } else {
      result += lines[index];
    }
  }
  return result;
}

std::string capitalizeSentences(std::string_view text) {
  const Regex* regex = sentenceStartRegex();
  if (!regex) return std::string(text);
  // Built from the input, so a letter whose upper case is longer ("ß") cannot shift the
  // positions of the letters after it.
  std::string result;
  result.reserve(text.size());
  std::size_t copied = 0;
  for (const platform::text::RegexMatch& match : matchesOrNone(*regex, text)) {
    const std::optional<platform::text::TextRange> letter = match.group(3);
    if (!letter) continue;
    const std::string_view word = wordAt(text, letter->location);
    if (isCapitalizationException(platform::text::lowercased(word))) continue;
    result.append(text.substr(copied, letter->location - copied));
    result += platform::text::uppercased(text.substr(letter->location, letter->length));
    copied = letter->end();
  }
  result.append(text.substr(copied));
  return result;
}

}  // namespace sayl
