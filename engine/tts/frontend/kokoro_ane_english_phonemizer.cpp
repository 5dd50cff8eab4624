#include "engine/tts/frontend/kokoro_ane_english_phonemizer.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>

#include "engine/foundation/app_logger.h"
#include "engine/tts/frontend/english_acronyms.h"
#include "engine/tts/frontend/g2p_model.h"
#include "engine/tts/frontend/tts_canonical_text.h"
#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "platform/text/characters.h"
#include "platform/text/icu_strings.h"
#include "platform/text/text_case.h"
#include "platform/text/utf8.h"

namespace corvane {

namespace {

// Possessive stems resolve through each other ("x's's"); real words nest a level or two, so a
// chain deeper than this is left unresolved rather than taken down the stack.
constexpr int kMaxResolveDepth = 16;

const AppLogger& englishPhonemizerLogger() {
  static const AppLogger logger("KokoroAneEnglishPhonemizer");
  return logger;
}

bool isAsciiText(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isNumberCharacter(std::string_view character) {
  const UChar32 scalar = platform::text::firstScalar(character);
  return scalar >= 0 && u_getIntPropertyValue(scalar, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isLetterOrNumber(std::string_view character) {
  return platform::text::isLetter(character) || isNumberCharacter(character);
}

// White space and line breaks: general category Z, the tab, U+000A to U+000D and U+0085.
bool isTrimmedScalar(UChar32 scalar) {
  if (scalar == '\t' || (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85) return true;
  const int8_t type = u_charType(scalar);
  return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

std::string_view trimmedInput(std::string_view text) {
  const auto length = static_cast<int32_t>(text.size());
  int32_t start = 0;
  while (start < length) {
    int32_t next = start;
    UChar32 scalar = 0;
    U8_NEXT(text.data(), next, length, scalar);
    if (!isTrimmedScalar(scalar)) break;
    start = next;
  }
  int32_t end = length;
  while (end > start) {
    int32_t previous = end;
    UChar32 scalar = 0;
    U8_PREV(text.data(), start, previous, scalar);
    if (!isTrimmedScalar(scalar)) break;
    end = previous;
  }
  return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

bool isLeadingApostropheWord(const std::string& word) {
  static const std::array<std::string_view, 6> words{"'cause", "'em",   "'til",
                                                     "'tis",   "'twas", "'twere"};
  return std::find(words.begin(), words.end(), word) != words.end();
}

std::string lowercasedWord(std::string_view word) {
  if (!isAsciiText(word)) return platform::text::lowercased(word);
  std::string lower(word);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return lower;
}

bool endsWithPossessive(std::string_view lower) { return lower.ends_with("'s"); }

// The phoneme string's last character decides how the possessive "s" sounds.
std::string possessiveSuffix(std::string_view phonemes) {
  const std::vector<std::string_view> characters = platform::text::graphemes(phonemes);
  if (characters.empty()) return "z";
  const std::string_view last = characters.back();
  for (const std::string_view voiceless : {"p", "t", "k", "f", "θ"}) {
    if (last == voiceless) return "s";
  }
  for (const std::string_view sibilant : {"s", "z", "ʃ", "ʒ", "ʧ", "ʤ"}) {
    if (last == sibilant) return "ᵻz";
  }
  return "z";
}

// The stem of a possessive: the word without its "'s", when that leaves a stem that does not
// itself end with an apostrophe.
std::optional<std::string_view> possessiveStem(std::string_view word) {
  if (word.size() < 2) return std::nullopt;
  const std::string_view stem = word.substr(0, word.size() - 2);
  if (stem.empty() || stem.back() == '\'') return std::nullopt;
  return stem;
}

std::string joinedTokens(const std::vector<std::string>& tokens) {
  std::string joined;
  for (const std::string& token : tokens) joined += token;
  return joined;
}

}  // namespace

KokoroAneEnglishPhonemizer::KokoroAneEnglishPhonemizer(
    std::shared_ptr<const PhonemeLexicon> wordToPhonemes,
    std::shared_ptr<const PhonemeLexicon> caseSensitiveWordToPhonemes,
    const std::map<std::string, std::string>& customLexicon,
    const std::set<std::string>& allowedPunctuation, GraphemeToPhoneme graphemeToPhoneme)
    : wordToPhonemes_(wordToPhonemes ? std::move(wordToPhonemes)
                                     : std::make_shared<const PhonemeLexicon>()),
      caseSensitiveWordToPhonemes_(caseSensitiveWordToPhonemes
                                       ? std::move(caseSensitiveWordToPhonemes)
                                       : std::make_shared<const PhonemeLexicon>()),
      graphemeToPhoneme_(std::move(graphemeToPhoneme)) {
  for (const auto& [word, phonemes] : customLexicon) {
    customLexicon_.insert_or_assign(TtsCanonicalText::composed(word), phonemes);
  }
  for (const std::string& character : allowedPunctuation) {
    allowedPunctuation_.insert(TtsCanonicalText::composed(character));
  }
  if (!graphemeToPhoneme_) {
    graphemeToPhoneme_ = [](std::string_view key) { return G2PModel::shared().phonemize(key); };
  }
}

std::string KokoroAneEnglishPhonemizer::normalizeApostrophes(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t index = 0; index < text.size();) {
    std::string_view rest = text.substr(index);
    bool replaced = false;
    for (const std::string_view variant : {"’", "‘", "ʼ"}) {
      if (rest.starts_with(variant)) {
        result += '\'';
        index += variant.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) result += text[index++];
  }
  return result;
}

std::vector<std::string> KokoroAneEnglishPhonemizer::tokenize(std::string_view text) {
  const std::vector<std::string_view> characters = platform::text::graphemes(text);
  std::vector<std::string> tokens;
  std::string word;
  const auto flushWord = [&] {
    if (!word.empty()) tokens.push_back(std::move(word));
    word.clear();
  };
  for (std::size_t index = 0; index < characters.size(); ++index) {
    const std::string_view character = characters[index];
    if (platform::text::isWhitespace(character)) {
      flushWord();
      continue;
    }
    if (character != "'") {
      if (isLetterOrNumber(character) || character == "-") {
        word += character;
      } else {
        flushWord();
        tokens.emplace_back(character);
      }
      continue;
    }
    const bool nextIsLetterOrNumber =
        index + 1 < characters.size() && isLetterOrNumber(characters[index + 1]);
    if (!word.empty()) {
      if (nextIsLetterOrNumber) {
        word += '\'';
      } else {
        flushWord();
        tokens.emplace_back("'");
      }
      continue;
    }
    std::string letters = "'";
    for (std::size_t next = index + 1;
         next < characters.size() && platform::text::isLetter(characters[next]); ++next) {
      letters += characters[next];
    }
    if (letters.size() > 1 && isLeadingApostropheWord(lowercasedWord(letters))) {
      word += '\'';
    } else {
      tokens.emplace_back("'");
    }
  }
  flushWord();
  return tokens;
}

std::string KokoroAneEnglishPhonemizer::lookupKey(std::string_view word) {
  const std::string lower = lowercasedWord(word);
  std::string key;
  key.reserve(lower.size());
  const auto length = static_cast<int32_t>(lower.size());
  for (int32_t index = 0; index < length;) {
    const int32_t start = index;
    UChar32 scalar = 0;
    U8_NEXT(lower.data(), index, length, scalar);
    if (scalar < 0) continue;
    const uint32_t mask = U_GET_GC_MASK(scalar);
    if ((mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_ND_MASK)) != 0 || scalar == '\'') {
      key.append(lower, static_cast<std::size_t>(start), static_cast<std::size_t>(index - start));
    }
  }
  return key;
}

std::string KokoroAneEnglishPhonemizer::phonemize(std::string_view text) const {
  const std::string_view trimmed = trimmedInput(text);
  if (trimmed.empty()) throw KokoroAneError::inputProcessingFailed("(empty input)");

  std::vector<std::string> output;
  for (const std::string& token : tokenize(normalizeApostrophes(trimmed))) {
    if (token.empty()) continue;
    if (platform::text::characterCount(token) == 1 && !isLetterOrNumber(token)) {
      if (!allowedPunctuation_.contains(TtsCanonicalText::composed(token))) continue;
      if (output.empty()) {
        output.push_back(token);
      } else {
        output.back() += token;
      }
      continue;
    }
    if (std::optional<std::string> phonemes = resolveWord(token, true, 0)) {
      output.push_back(std::move(*phonemes));
    }
  }

  std::string joined;
  for (std::size_t index = 0; index < output.size(); ++index) {
    if (index > 0) joined += ' ';
    joined += output[index];
  }
  if (joined.empty()) {
    throw KokoroAneError::inputProcessingFailed("produced no phonemes for input '" +
                                                std::string(trimmed) + "'");
  }
  return joined;
}

std::optional<std::string> KokoroAneEnglishPhonemizer::customPhonemes(std::string_view word) const {
  if (customLexicon_.empty()) return std::nullopt;
  const auto asWritten = customLexicon_.find(TtsCanonicalText::composed(word));
  if (asWritten != customLexicon_.end()) return asWritten->second;
  const auto byKey = customLexicon_.find(TtsCanonicalText::composed(lookupKey(word)));
  if (byKey != customLexicon_.end()) return byKey->second;
  return std::nullopt;
}

std::optional<std::string> KokoroAneEnglishPhonemizer::resolveWord(std::string_view word,
                                                                   bool allowG2P, int depth) const {
  if (depth > kMaxResolveDepth) return std::nullopt;
  if (std::optional<std::string> custom = customPhonemes(word)) return custom;

  const std::string composed = TtsCanonicalText::composed(word);
  if (EnglishTextNormalizer::spelledAcronyms().contains(composed)) {
    if (std::optional<std::string> spelled = spellLetters(composed)) return spelled;
    englishPhonemizerLogger().warning(
        "Letter-name override unspellable (missing per-letter lexicon entries); falling back to "
        "the bundled pronunciation of ",
        AppLogger::Private{composed});
  }

  if (std::optional<std::string> phonemes = lexiconPhonemes(composed)) return phonemes;

  if (EnglishTextNormalizer::isAcronym(composed)) {
    if (std::optional<std::string> spelled = spellLetters(composed)) return spelled;
  }

  const std::string lower = lowercasedWord(composed);
  const bool hasHyphen = composed.find('-') != std::string::npos;
  if (hasHyphen && endsWithPossessive(lower)) {
    if (const std::optional<std::string_view> stem = possessiveStem(composed)) {
      std::optional<std::string> phonemes = customPhonemes(*stem);
      if (!phonemes) phonemes = lexiconPhonemes(*stem);
      if (phonemes && !phonemes->empty()) return *phonemes + possessiveSuffix(*phonemes);
    }
  }

  if (hasHyphen) {
    std::vector<std::string_view> pieces;
    std::string_view rest = composed;
    while (!rest.empty()) {
      const std::size_t hyphen = rest.find('-');
      const std::string_view piece = rest.substr(0, hyphen);
      if (!piece.empty()) pieces.push_back(piece);
      if (hyphen == std::string_view::npos) break;
      rest.remove_prefix(hyphen + 1);
    }
    if (pieces.size() >= 2) {
      std::string joined;
      bool resolved = true;
      for (const std::string_view piece : pieces) {
        const std::optional<std::string> phonemes = resolveWord(piece, allowG2P, depth + 1);
        if (!phonemes || phonemes->empty()) {
          // Every piece is still asked: a piece's error ends the call however the others fare.
          resolved = false;
          continue;
        }
        if (!joined.empty()) joined += ' ';
        joined += *phonemes;
      }
      if (resolved) return joined;
    }
  }

  if (platform::text::characterCount(lower) > 2 && endsWithPossessive(lower)) {
    if (const std::optional<std::string_view> stem = possessiveStem(composed)) {
      const std::optional<std::string> phonemes = resolveWord(*stem, false, depth + 1);
      if (phonemes && !phonemes->empty()) return *phonemes + possessiveSuffix(*phonemes);
    }
  }

  if (!allowG2P) return std::nullopt;
  const std::string key = lookupKey(composed);
  if (key.empty()) return std::nullopt;
  return neuralPhonemes(key);
}

std::optional<std::string> KokoroAneEnglishPhonemizer::neuralPhonemes(
    const std::string& key) const {
  std::optional<std::vector<std::string>> symbols;
  try {
    symbols = graphemeToPhoneme_(key);
  } catch (const std::exception& error) {
    englishPhonemizerLogger().warning(std::string("G2P failed (") + error.what() + ") on word ",
                                      AppLogger::Private{key});
    throw;
  }
  if (!symbols || symbols->empty()) {
    englishPhonemizerLogger().warning("G2P returned nil, skipping word ", AppLogger::Private{key});
    return std::nullopt;
  }
  return joinedTokens(*symbols);
}

std::optional<std::string> KokoroAneEnglishPhonemizer::lexiconPhonemes(
    std::string_view word) const {
  const std::string composed = TtsCanonicalText::composed(word);
  const std::string key = lookupKey(composed);
  if (!caseSensitiveWordToPhonemes_->empty()) {
    for (const std::string* query : {&composed, &key}) {
      const auto found = caseSensitiveWordToPhonemes_->find(*query);
      if (found == caseSensitiveWordToPhonemes_->end()) continue;
      // A case-sensitive entry decides even when it is empty: it blocks the lower-case map.
      if (found->second.empty()) return std::nullopt;
      return joinedTokens(found->second);
    }
  }
  const std::string lower = lowercasedWord(composed);
  for (const std::string* query : {&lower, &key}) {
    const auto found = wordToPhonemes_->find(*query);
    if (found == wordToPhonemes_->end()) continue;
    if (found->second.empty()) return std::nullopt;
    return joinedTokens(found->second);
  }
  return std::nullopt;
}

std::optional<std::string> KokoroAneEnglishPhonemizer::spellLetters(std::string_view word) const {
  const std::vector<std::string_view> characters = platform::text::graphemes(word);
  if (characters.empty()) return std::nullopt;
  std::string spelled;
  for (const std::string_view character : characters) {
    const auto found = caseSensitiveWordToPhonemes_->find(TtsCanonicalText::composed(character));
    if (found == caseSensitiveWordToPhonemes_->end() || found->second.empty()) return std::nullopt;
    if (!spelled.empty()) spelled += ' ';
    spelled += joinedTokens(found->second);
  }
  return spelled;
}

}  // namespace corvane
