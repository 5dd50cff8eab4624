#include "engine/tts/styletts2/styletts2_phonemizer.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <map>

#include "engine/tts/frontend/english_acronyms.h"
#include "engine/tts/frontend/english_text_normalizer.h"
#include "engine/tts/frontend/g2p_model.h"
#include "engine/tts/frontend/kokoro_ane_english_phonemizer.h"
#include "engine/tts/frontend/tts_canonical_text.h"
#include "engine/tts/styletts2/styletts2_error.h"
#include "engine/tts/styletts2/styletts2_text_cleaner.h"
#include "platform/text/characters.h"
#include "platform/text/icu_strings.h"

namespace corvane {

namespace {

std::string joinedTokens(const std::vector<std::string>& tokens) {
  std::string joined;
  for (const std::string& token : tokens) joined += token;
  return joined;
}

bool isPunctuationToken(std::string_view token) {
  const auto characters = platform::text::graphemes(token);
  return !characters.empty() &&
         std::all_of(characters.begin(), characters.end(), [](std::string_view c) {
           return StyleTTS2TextCleaner::punctuation.find(c) != std::string_view::npos;
         });
}

std::string firstCharacters(std::string_view text, std::size_t count) {
  std::string prefix;
  std::size_t taken = 0;
  for (const std::string_view character : platform::text::graphemes(text)) {
    if (taken++ == count) break;
    prefix += character;
  }
  return prefix;
}

std::string decimalCount(std::size_t value) { return std::to_string(value); }

bool isNumberCharacter(std::string_view character) {
  const UChar32 first = platform::text::firstScalar(character);
  return first >= 0 && u_getIntPropertyValue(first, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

}  // namespace

StyleTTS2Phonemizer::StyleTTS2Phonemizer(
    std::shared_ptr<const PhonemeLexicon> wordToPhonemes,
    std::shared_ptr<const PhonemeLexicon> caseSensitiveWordToPhonemes,
    GraphemeToPhoneme graphemeToPhoneme)
    : wordToPhonemes_(wordToPhonemes ? std::move(wordToPhonemes)
                                     : std::make_shared<const PhonemeLexicon>()),
      caseSensitiveWordToPhonemes_(caseSensitiveWordToPhonemes
                                       ? std::move(caseSensitiveWordToPhonemes)
                                       : std::make_shared<const PhonemeLexicon>()),
      graphemeToPhoneme_(graphemeToPhoneme ? std::move(graphemeToPhoneme)
                                           : GraphemeToPhoneme([](std::string_view word) {
                                               return G2PModel::shared().phonemize(word);
                                             })) {}

std::vector<std::string> StyleTTS2Phonemizer::splitWords(std::string_view text) {
  std::vector<std::string> tokens;
  std::string word;
  for (const std::string_view character : platform::text::graphemes(text)) {
    if (platform::text::isWhitespace(character)) {
      if (!word.empty()) tokens.push_back(std::move(word));
      word.clear();
    } else if (platform::text::isLetter(character) || isNumberCharacter(character) ||
               character == "'" || character == "-") {
      word += character;
    } else {
      if (!word.empty()) tokens.push_back(std::move(word));
      word.clear();
      tokens.emplace_back(character);
    }
  }
  if (!word.empty()) tokens.push_back(std::move(word));
  return tokens;
}

std::string StyleTTS2Phonemizer::expandDiphthongs(std::string_view phonemes) {
  static const std::map<std::string, std::string, std::less<>> diphthongs{
      {"A", "eɪ"}, {"O", "oʊ"}, {"I", "aɪ"}, {"Y", "ɔɪ"}, {"W", "aʊ"}};
  std::string expanded;
  for (const std::string_view character : platform::text::graphemes(phonemes)) {
    const auto found = diphthongs.find(character);
    expanded += found == diphthongs.end() ? std::string(character) : found->second;
  }
  return expanded;
}

std::optional<std::vector<std::string>> StyleTTS2Phonemizer::lexiconLookup(
    const std::string& word) const {
  const std::string composed = TtsCanonicalText::composed(word);
  if (const auto found = caseSensitiveWordToPhonemes_->find(composed);
      found != caseSensitiveWordToPhonemes_->end()) {
    return found->second;
  }
  const std::string key = TtsCanonicalText::composed(KokoroAneEnglishPhonemizer::lookupKey(word));
  if (key.empty()) return std::nullopt;
  if (const auto found = caseSensitiveWordToPhonemes_->find(key);
      found != caseSensitiveWordToPhonemes_->end()) {
    return found->second;
  }
  if (const auto found = wordToPhonemes_->find(key); found != wordToPhonemes_->end())
    return found->second;
  return std::nullopt;
}

std::optional<std::string> StyleTTS2Phonemizer::spellLetters(const std::string& word) const {
  std::string spelled;
  bool any = false;
  for (const std::string_view character : platform::text::graphemes(word)) {
    const auto found = caseSensitiveWordToPhonemes_->find(TtsCanonicalText::composed(character));
    if (found == caseSensitiveWordToPhonemes_->end() || found->second.empty()) return std::nullopt;
    if (any) spelled += ' ';
    spelled += expandDiphthongs(joinedTokens(found->second));
    any = true;
  }
  if (!any) return std::nullopt;
  return spelled;
}

std::string StyleTTS2Phonemizer::phonemize(std::string_view text) const {
  const std::string_view trimmed = platform::text::trimmingWhitespace(text);
  if (trimmed.empty()) return "";
  const std::vector<std::string> tokens = splitWords(EnglishTextNormalizer::normalize(trimmed));
  std::vector<std::string> pieces;
  std::size_t lexiconHits = 0;
  std::size_t g2pFallbacks = 0;
  bool resolved = false;
  for (const std::string& token : tokens) {
    if (token.empty()) continue;
    if (isPunctuationToken(token)) {
      pieces.push_back(token);
      resolved = true;
      continue;
    }
    const bool spelledAcronym = EnglishTextNormalizer::spelledAcronyms().contains(token);
    if (spelledAcronym) {
      if (const auto spelled = spellLetters(token)) {
        pieces.push_back(*spelled);
        ++lexiconHits;
        resolved = true;
        continue;
      }
      logger_.log(AppLogger::Level::notice,
                  "Letter-name override unspellable (missing per-letter lexicon entries); "
                  "falling back to the bundled pronunciation of ",
                  AppLogger::Private{token});
    }
    if (const auto entry = lexiconLookup(token); entry && !entry->empty()) {
      pieces.push_back(expandDiphthongs(joinedTokens(*entry)));
      ++lexiconHits;
      resolved = true;
      continue;
    }
    if (EnglishTextNormalizer::isAcronym(token)) {
      if (const auto spelled = spellLetters(token)) {
        pieces.push_back(*spelled);
        ++lexiconHits;
        resolved = true;
        continue;
      }
    }
    try {
      const auto answer = graphemeToPhoneme_(token);
      if (answer && !answer->empty()) {
        pieces.push_back(expandDiphthongs(joinedTokens(*answer)));
        ++g2pFallbacks;
        resolved = true;
      } else {
        logger_.log(AppLogger::Level::notice, "G2P returned nothing; passing the graphemes of ",
                    AppLogger::Private{token});
        pieces.push_back(token);
      }
    } catch (const std::exception& error) {
      logger_.warning(std::string("G2P failed (") + error.what() + "); passing the graphemes of ",
                      AppLogger::Private{token});
      pieces.push_back(token);
    }
  }
  if (!wordToPhonemes_->empty()) {
    logger_.debug("Phonemized " + decimalCount(tokens.size()) + " tokens \u2014 lexicon hits: " +
                  decimalCount(lexiconHits) + ", G2P fallback: " + decimalCount(g2pFallbacks));
  }
  if (!resolved) {
    throw StyleTTS2Error::phonemizationFailed("no words resolved by lexicon or G2P (input='" +
                                              firstCharacters(text, 40) + "')");
  }
  std::string joined;
  for (const std::string& piece : pieces) {
    if (!joined.empty()) joined += ' ';
    joined += piece;
  }
  return joined;
}

std::vector<std::int32_t> StyleTTS2Phonemizer::phonemizeToTokenIds(std::string_view text) const {
  return StyleTTS2TextCleaner::encode(phonemize(text), true);
}

}  // namespace corvane
