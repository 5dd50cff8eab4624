#include "engine/tts/frontend/ssml_processor.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <optional>
#include <type_traits>
#include <variant>

#include "engine/tts/frontend/say_as_interpreter.h"
#include "engine/tts/frontend/ssml_tag_parser.h"
#include "engine/tts/frontend/synthesis_characters.h"
#include "platform/text/characters.h"
#include "platform/text/icu_strings.h"

namespace corvane::SSMLProcessor {

namespace {

std::vector<std::string> scalarsOf(std::string_view text) {
  std::vector<std::string> scalars;
  const auto length = static_cast<int32_t>(text.size());
  int32_t index = 0;
  while (index < length) {
    const int32_t start = index;
    UChar32 scalar = 0;
    U8_NEXT(text.data(), index, length, scalar);
    scalars.emplace_back(
        text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(index - start)));
  }
  return scalars;
}

bool isWordCharacter(std::string_view character) {
  const UChar32 first = platform::text::firstScalar(character);
  if (first < 0) return false;
  if (u_hasBinaryProperty(first, UCHAR_ALPHABETIC)) return true;
  if (u_getIntPropertyValue(first, UCHAR_NUMERIC_TYPE) != U_NT_NONE) return true;
  if (first == 0x0027 || first == 0x02BC || first == 0x201B || first == 0x2035 || first == 0x2032) {
    return true;
  }
  return isEmojiCharacter(character);
}

// Word counting carried across the pieces of one text, so that each override's count costs only
// the text since the previous one.
class WordCounter {
 public:
  void walk(std::string_view piece) {
    for (const std::string_view character : platform::text::graphemes(piece)) {
      if (isWordCharacter(character)) {
        insideWord_ = true;
      } else if (insideWord_) {
        ++count_;
        insideWord_ = false;
      }
    }
  }

  std::int64_t count() const { return count_; }

 private:
  std::int64_t count_ = 0;
  bool insideWord_ = false;
};

struct PendingOverride {
  std::size_t textOffset = 0;
  const SSMLParsedTag::Phoneme* phoneme = nullptr;
};

}  // namespace

std::vector<std::string> phonemeTokens(std::string_view ph) {
  const std::string_view trimmed = SynthesisCharacters::trimmingBlanks(ph);
  if (trimmed.find(' ') == std::string_view::npos) return {std::string(trimmed)};
  std::vector<std::string> tokens;
  std::size_t start = 0;
  while (start <= trimmed.size()) {
    const std::size_t end = std::min(trimmed.find(' ', start), trimmed.size());
    if (end > start) tokens.emplace_back(trimmed.substr(start, end - start));
    start = end + 1;
  }
  return tokens;
}

std::int64_t wordIndex(std::string_view text, std::size_t end) {
  WordCounter counter;
  counter.walk(text.substr(0, std::min(end, text.size())));
  return counter.count();
}

bool isEmojiCharacter(std::string_view character) {
  const auto length = static_cast<int32_t>(character.size());
  int32_t index = 0;
  while (index < length) {
    UChar32 scalar = 0;
    U8_NEXT(character.data(), index, length, scalar);
    if (scalar >= 0 && (u_hasBinaryProperty(scalar, UCHAR_EMOJI) ||
                        u_hasBinaryProperty(scalar, UCHAR_EMOJI_PRESENTATION))) {
      return true;
    }
  }
  return false;
}

SSMLProcessingResult process(std::string_view text) {
  if (text.find('<') == std::string_view::npos) return {std::string(text), {}};

  // Elements never overlap, so building the text from the front gives what replacing them from
  // the back would, and each override's word index is counted in the text the caller gets.
  const std::vector<SSMLParsedTag> tags = SSMLTagParser::parse(text);
  std::string output;
  output.reserve(text.size());
  std::vector<PendingOverride> pending;
  std::size_t cursor = 0;
  for (auto tag = tags.rbegin(); tag != tags.rend(); ++tag) {
    output += text.substr(cursor, tag->range.location - cursor);
    std::visit(
        [&](const auto& element) {
          using Element = std::decay_t<decltype(element)>;
          if constexpr (std::is_same_v<Element, SSMLParsedTag::Sub>) {
            output += element.alias;
          } else if constexpr (std::is_same_v<Element, SSMLParsedTag::SayAs>) {
            const auto format =
                element.format ? std::optional<std::string_view>(*element.format) : std::nullopt;
            output += SayAsInterpreter::interpret(element.content, element.interpretAs, format);
          } else {
            pending.push_back({output.size(), &element});
            output += element.content;
          }
        },
        tag->type);
    cursor = tag->range.end();
  }
  output += text.substr(cursor);

  WordCounter counter;
  std::size_t counted = 0;
  std::vector<TtsPhoneticOverride> overrides;
  for (const PendingOverride& element : pending) {
    counter.walk(std::string_view(output).substr(counted, element.textOffset - counted));
    counted = element.textOffset;
    const std::string& ph = element.phoneme->ph;
    overrides.push_back(
        {counter.count(), phonemeTokens(ph), scalarsOf(ph), ph,
         std::string(SynthesisCharacters::trimmingBlanks(element.phoneme->content))});
  }
  // Equal indices keep the later element first, the order in which replacing from the back
  // builds them.
  std::reverse(overrides.begin(), overrides.end());
  std::stable_sort(overrides.begin(), overrides.end(),
                   [](const TtsPhoneticOverride& a, const TtsPhoneticOverride& b) {
                     return a.wordIndex < b.wordIndex;
                   });
  return {std::move(output), std::move(overrides)};
}

}  // namespace corvane::SSMLProcessor
