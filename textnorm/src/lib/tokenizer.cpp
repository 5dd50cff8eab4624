#include "textnorm/src/lib/tokenizer.h"

#include "platform/text/utf8.h"
#include "textnorm/src/lib/whitespace.h"

namespace textnorm {

namespace {

constexpr std::string_view kOneSpace = " ";

bool isEdgePunctuation(char32_t scalar) {
  switch (scalar) {
    case U'!':
    case U'"':
    case U'(':
    case U')':
    case U',':
    case U'.':
    case U':':
    case U';':
    case U'?':
    case U'[':
    case U']':
    case U'`':
    case U'{':
    case U'}':
      return true;
    default:
      return false;
  }
}

bool isSplitCharacter(char32_t scalar) {
  switch (scalar) {
    case U'!':
    case U'\'':
    case U'(':
    case U')':
    case U'?':
    case U'[':
    case U']':
    case U'{':
    case U'}':
    case U'\u00A7':
    case U'\u2013':
      return true;
    default:
      return false;
  }
}

struct WordCharacter {
  std::string_view bytes;
  char32_t scalar;
};

std::vector<WordCharacter> wordCharacters(std::string_view word) {
  std::vector<WordCharacter> characters;
  for (std::size_t offset = 0; offset < word.size();) {
    const auto decoded = platform::text::utf8CharacterAt(word, offset);
    characters.push_back({word.substr(offset, decoded.length), decoded.scalar});
    offset += decoded.length;
  }
  return characters;
}

// Emits a word's tokens; only the first carries the word's separator.
class WordTokenSink {
 public:
  WordTokenSink(std::vector<SentenceToken>& tokens, std::string_view separator)
      : tokens_(tokens), separator_(separator) {}

  void emit(std::string_view text) {
    tokens_.push_back({std::string(text), first_ ? separator_ : std::string_view{}});
    first_ = false;
  }

 private:
  std::vector<SentenceToken>& tokens_;
  std::string_view separator_;
  bool first_ = true;
};

void tokenizeWord(std::string_view word, std::string_view separator,
                  std::vector<SentenceToken>& tokens) {
  const std::vector<WordCharacter> characters = wordCharacters(word);
  WordTokenSink sink(tokens, separator);
  const std::size_t n = characters.size();
  std::size_t leading = 0;
  while (leading < n && isEdgePunctuation(characters[leading].scalar)) ++leading;
  if (leading == n) {
    for (const WordCharacter& character : characters) sink.emit(character.bytes);
    return;
  }
  std::size_t coreEnd = n;
  while (coreEnd > leading && isEdgePunctuation(characters[coreEnd - 1].scalar)) --coreEnd;
  for (std::size_t i = 0; i < leading; ++i) sink.emit(characters[i].bytes);
  std::string gathered;
  for (std::size_t i = leading; i < coreEnd; ++i) {
    if (isSplitCharacter(characters[i].scalar)) {
      if (!gathered.empty()) sink.emit(gathered);
      gathered.clear();
      sink.emit(characters[i].bytes);
    } else {
      gathered += characters[i].bytes;
    }
  }
  if (!gathered.empty()) sink.emit(gathered);
  for (std::size_t i = coreEnd; i < n; ++i) sink.emit(characters[i].bytes);
}

}  // namespace

std::vector<SentenceToken> tokenize(std::string_view text) {
  std::vector<SentenceToken> tokens;
  std::size_t wordStart = 0;
  bool inWord = false;
  bool firstWord = true;
  const auto finishWord = [&](std::size_t end) {
    tokenizeWord(text.substr(wordStart, end - wordStart),
                 firstWord ? std::string_view{} : kOneSpace, tokens);
    firstWord = false;
  };
  for (std::size_t offset = 0; offset < text.size();) {
    const auto decoded = platform::text::utf8CharacterAt(text, offset);
    const bool space = is_whitespace(decoded.scalar);
    if (space && inWord) finishWord(offset);
    if (!space && !inWord) wordStart = offset;
    inWord = !space;
    offset += decoded.length;
  }
  if (inWord) finishWord(text.size());
  return tokens;
}

std::string span_text(const std::vector<SentenceToken>& tokens, std::size_t begin,
                      std::size_t end) {
  std::string text;
  for (std::size_t i = begin; i < end; ++i) {
    if (i > begin) text += tokens[i].space_before;
    text += tokens[i].text;
  }
  return text;
}

}  // namespace textnorm
