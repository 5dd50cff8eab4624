#include "whisper/decoding/whisper_tokenizer_wrapper.h"

#include <algorithm>
#include <array>

#include "platform/text/characters.h"
#include "platform/text/language_recognizer.h"
#include "platform/text/tokenizer.h"
#include "platform/text/utf8.h"
#include "whisper/decoding/constants.h"

namespace larkspur {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
constexpr std::array<std::string_view, 6> kNonSpaceLanguageCodes = {"zh", "ja", "th",
                                                                    "lo", "my", "yue"};

// One scalar of general category P, give or take horizontal white space around it.
bool isSinglePunctuationScalar(std::string_view text) {
  const std::string_view trimmed = platform::text::trimmingHorizontalWhitespace(text);
  if (trimmed.empty()) return false;
  if (platform::text::utf8CharacterAt(trimmed, 0).length != trimmed.size()) return false;
  return platform::text::isPunctuation(trimmed);
}

}  // namespace

WhisperTokenizerWrapper::WhisperTokenizerWrapper(
    std::shared_ptr<const platform::text::Tokenizer> tokenizer,
    std::optional<std::filesystem::path> tokenizerFolder)
    : tokenizer_(std::move(tokenizer)), tokenizerFolder_(std::move(tokenizerFolder)) {
  const auto lookup = [this](std::string_view text, std::int64_t fallback) {
    return tokenizer_->tokenToId(text).value_or(fallback);
  };
  specialTokens_ = SpecialTokens{
      .endToken = lookup("<|endoftext|>", 50257),
      .englishToken = lookup("<|en|>", 50259),
      // English-only vocabularies name it "<|nocaptions|>"; their 50362 is "<|notimestamps|>",
      // whose probability says nothing about speech.
      .noSpeechToken = lookup("<|nospeech|>", lookup("<|nocaptions|>", 50362)),
      .noTimestampsToken = lookup("<|notimestamps|>", 50363),
      .specialTokenBegin = lookup("<|endoftext|>", 50257),
      .startOfPreviousToken = lookup("<|startofprev|>", 50361),
      .startOfTranscriptToken = lookup("<|startoftranscript|>", 50258),
      .timeTokenBegin = lookup("<|0.00|>", 50364),
      .transcribeToken = lookup("<|transcribe|>", 50359),
      .translateToken = lookup("<|translate|>", 50358),
      .whitespaceToken = lookup(" ", 220),
  };
  for (const auto& [name, code] : Constants::languages()) {
    const auto id = tokenizer_->tokenToId("<|" + code + "|>");
    if (id && *id > specialTokens_.specialTokenBegin) allLanguageTokens_.insert(*id);
  }
}

std::vector<std::int64_t> WhisperTokenizerWrapper::encode(std::string_view text) const {
  return tokenizer_->encode(text);
}

std::string WhisperTokenizerWrapper::decode(std::span<const std::int64_t> tokens) const {
  return tokenizer_->decode(tokens);
}

std::optional<std::int64_t> WhisperTokenizerWrapper::convertTokenToId(
    std::string_view token) const {
  return tokenizer_->tokenToId(token);
}

std::optional<std::string> WhisperTokenizerWrapper::convertIdToToken(std::int64_t id) const {
  return tokenizer_->idToToken(id);
}

WordTokens WhisperTokenizerWrapper::splitToWordTokens(
    std::span<const std::int64_t> tokenIds) const {
  std::vector<std::int64_t> textTokens;
  for (const std::int64_t id : tokenIds) {
    if (id < specialTokens_.specialTokenBegin) textTokens.push_back(id);
  }
  const auto language = platform::text::dominantLanguage(tokenizer_->decode(textTokens));
  const bool withoutSpaces =
      language && std::find(kNonSpaceLanguageCodes.begin(), kNonSpaceLanguageCodes.end(),
                            *language) != kNonSpaceLanguageCodes.end();
  return withoutSpaces ? splitTokensOnUnicode(tokenIds) : splitTokensOnSpaces(tokenIds);
}

WordTokens WhisperTokenizerWrapper::splitTokensOnUnicode(
    std::span<const std::int64_t> tokens) const {
  WordTokens split;
  if (tokens.empty()) return split;
  const std::string fullText = tokenizer_->decode(tokens);
  const std::vector<std::string_view> full = platform::text::graphemes(fullText);
  std::vector<std::int64_t> group;
  std::size_t closedCharacters = 0;
  for (const std::int64_t id : tokens) {
    group.push_back(id);
    std::string text = tokenizer_->decode(group);
    const std::vector<std::string_view> characters = platform::text::graphemes(text);
    const auto replacement = std::find(characters.begin(), characters.end(), kReplacementCharacter);
    bool close = replacement == characters.end();
    if (!close) {
      // A replacement character that the whole text has at the same place is really there.
      const std::size_t position = closedCharacters + (replacement - characters.begin());
      close = position < full.size() && full[position] == kReplacementCharacter;
    }
    if (!close) continue;
    closedCharacters += characters.size();
    split.words.push_back(std::move(text));
    split.wordTokens.push_back(std::move(group));
    group.clear();
  }
  return split;
}

WordTokens WhisperTokenizerWrapper::splitTokensOnSpaces(
    std::span<const std::int64_t> tokens) const {
  WordTokens subwords = splitTokensOnUnicode(tokens);
  WordTokens words;
  for (std::size_t i = 0; i < subwords.words.size(); ++i) {
    std::string& text = subwords.words[i];
    std::vector<std::int64_t>& ids = subwords.wordTokens[i];
    const bool special = ids.front() >= specialTokens_.specialTokenBegin;
    const bool withSpace = !text.empty() && text.front() == ' ';
    if (special || withSpace || isSinglePunctuationScalar(text) || words.words.empty()) {
      words.words.push_back(std::move(text));
      words.wordTokens.push_back(std::move(ids));
    } else {
      words.words.back() += text;
      words.wordTokens.back().insert(words.wordTokens.back().end(), ids.begin(), ids.end());
    }
  }
  return words;
}

}  // namespace larkspur
