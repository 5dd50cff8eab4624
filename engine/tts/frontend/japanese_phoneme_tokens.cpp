#include "engine/tts/frontend/japanese_phoneme_tokens.h"

#include <algorithm>
#include <initializer_list>

#include "engine/tts/frontend/japanese_tokenizer.h"
#include "platform/text/characters.h"
#include "platform/text/replace_all.h"

namespace corvane {
namespace {

constexpr std::string_view kGlottalStop = "\u0294";

bool isJapaneseLineEnd(std::string_view text, std::size_t at, std::size_t& length) {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte == '\r') {
    length = at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    return true;
  }
  if (byte == '\n' || byte == '\v' || byte == '\f') {
    length = 1;
    return true;
  }
  for (const std::string_view end : {"\u0085", "\u2028", "\u2029"}) {
    if (text.substr(at, end.size()) == end) {
      length = end.size();
      return true;
    }
  }
  return false;
}

bool isSokuonClosingMark(std::string_view character) {
  for (const std::string_view mark :
       {"!", ",", ".", ":", ";", "?", "\u00BB", "\u2014", "\u2026", "\u201D", "\""}) {
    if (character == mark) return true;
  }
  return false;
}

bool isSokuonOpeningMark(std::string_view character) {
  return character == "\u00AB" || character == "\u201C" || character == "\"";
}

bool isAnyOf(std::string_view text, std::initializer_list<std::string_view> choices) {
  return std::find(choices.begin(), choices.end(), text) != choices.end();
}

}  // namespace

JapaneseDictionaryWords::JapaneseDictionaryWords(const std::vector<std::string>& words) {
  for (const auto& word : words) {
    longestBytes_ = std::max(longestBytes_, word.size());
    words_.insert(word);
  }
}

JapaneseDictionaryWords JapaneseDictionaryWords::fromText(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t length = 0;
    if (at == text.size() || isJapaneseLineEnd(text, at, length)) {
      const auto line =
          platform::text::trimmingHorizontalWhitespace(text.substr(start, at - start));
      if (!line.empty()) words.emplace_back(line);
      if (at == text.size()) break;
      at += length;
      start = at;
    } else {
      ++at;
    }
  }
  return JapaneseDictionaryWords(words);
}

namespace JapaneseCutlet {

Word mergeWords(const std::vector<Word>& words, std::size_t begin, std::size_t end) {
  Word merged{"", "", words[begin].charType};
  for (std::size_t k = begin; k < end; ++k) {
    merged.surface += words[k].surface;
    merged.hira += words[k].hira;
  }
  return merged;
}

std::vector<Token> phonemeTokens(const std::vector<Word>& words,
                                 const JapaneseDictionaryWords& dictionaryWords) {
  std::vector<Word> merged;
  for (std::size_t i = 0; i < words.size();) {
    // Spans longer than the longest listed word cannot be listed; trying only the others keeps
    // the search from growing with the cube of a sentence-long run.
    std::size_t runEnd = i + 1;
    std::size_t bytes = words[i].surface.size();
    while (runEnd < words.size() && words[runEnd].charType == words[i].charType &&
           bytes + words[runEnd].surface.size() <= dictionaryWords.longestBytes()) {
      bytes += words[runEnd].surface.size();
      ++runEnd;
    }
    std::size_t groupEnd = i + 1;
    if (bytes <= dictionaryWords.longestBytes()) {
      std::string joined;
      for (std::size_t k = i; k < runEnd; ++k) joined += words[k].surface;
      for (std::size_t end = runEnd; end > i; --end) {
        if (dictionaryWords.contains(joined)) {
          groupEnd = end;
          break;
        }
        joined.resize(joined.size() - words[end - 1].surface.size());
      }
    }
    merged.push_back(mergeWords(words, i, groupEnd));
    i = groupEnd;
  }

  std::vector<Token> tokens;
  tokens.reserve(merged.size());
  for (const Word& word : merged) {
    Token token{wordPhonemes(word), true};
    if (isAnyOf(word.surface, {"「", "『", "«"}) || isAnyOf(token.surface, {"(", "["})) {
      if (!tokens.empty()) tokens.back().space = true;
      token.space = false;
    } else if (isAnyOf(word.surface, {"」", "』", "»"}) ||
               isAnyOf(token.surface, {"]", ")", ".", ",", "?", "!", ":"})) {
      if (!tokens.empty()) tokens.back().space = false;
      token.space = true;
    } else {
      token.space = token.surface != " ";
    }
    tokens.push_back(std::move(token));
  }
  for (Token& token : tokens) platform::text::replaceAll(token.surface, "っ", "");
  return tokens;
}

std::string attachSokuon(std::string_view text) {
  const std::vector<std::string_view> characters = platform::text::graphemes(text);
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < characters.size(); ++i) {
    if (characters[i] != " ") {
      result += characters[i];
      continue;
    }
    const bool hasPrevious = i > 0;
    const bool hasNext = i + 1 < characters.size();
    bool keep = true;
    if (hasPrevious) {
      const std::string_view previous = characters[i - 1];
      if (hasNext && characters[i + 1] == kGlottalStop && !isSokuonClosingMark(previous)) {
        keep = false;
      } else if (previous == kGlottalStop) {
        keep = hasNext && isSokuonOpeningMark(characters[i + 1]);
      }
    }
    if (keep) result += ' ';
  }
  return result;
}

std::string phonemize(std::string_view text, const JapaneseTokenizer& tokenizer,
                      const JapaneseDictionaryWords& dictionaryWords) {
  if (text.empty()) return "";
  const std::string prepared = prepareText(text);
  std::vector<Word> words;
  for (const auto& word : tokenizer.tokenize(prepared)) {
    const std::string& reading =
        !word.pron.empty() ? word.pron : (!word.kana.empty() ? word.kana : word.surface);
    const int charType = word.isUnknown && word.charType != 7 ? word.charType : 6;
    words.push_back(Word{word.surface, toHiragana(reading), charType});
  }
  std::string joined;
  for (const Token& token : phonemeTokens(words, dictionaryWords)) {
    joined += token.surface;
    if (token.space) joined += ' ';
  }
  std::string spaced;
  std::size_t start = 0;
  while (start <= joined.size()) {
    std::size_t stop = joined.find(' ', start);
    if (stop == std::string::npos) stop = joined.size();
    if (stop > start) {
      if (!spaced.empty()) spaced += ' ';
      spaced.append(joined, start, stop - start);
    }
    start = stop + 1;
  }
  platform::text::replaceAll(spaced, "(", "\u00AB");
  platform::text::replaceAll(spaced, ")", "\u00BB");
  return attachSokuon(spaced);
}

}  // namespace JapaneseCutlet

}  // namespace corvane
