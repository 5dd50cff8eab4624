#include "engine/tts/pockettts/pocket_tts_text_chunking.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/tts/frontend/sentence_piece_tokenizer.h"
#include "engine/tts/pockettts/pocket_tts_constants.h"
#include "engine/tts/pockettts/pocket_tts_error.h"
#include "platform/text/characters.h"
#include "platform/text/number_text.h"
#include "platform/text/text_case.h"
#include "platform/text/utf8.h"

namespace corvane::PocketTtsSynthesizer {

namespace {

constexpr std::int64_t chunkCacheCapacity = PocketTtsConstants::kvCacheCapacity;

constexpr std::array<std::string_view, 35> englishAbbreviations{
    "dr",  "mr",   "mrs",  "ms",   "prof", "sr",     "jr",   "st",  "vs",  "etc", "inc", "ltd",
    "co",  "corp", "dept", "univ", "govt", "approx", "avg",  "est", "gen", "gov", "hon", "sgt",
    "cpl", "pvt",  "capt", "lt",   "col",  "maj",    "cmdr", "adm", "rev", "sen", "rep"};
constexpr std::array<std::string_view, 37> frenchAbbreviations{
    "m",    "mm",  "mme", "mmes", "mlle", "mlles", "mtre", "mtres", "dr",   "drs",
    "pr",   "prs", "me",  "mes",  "st",   "ste",   "sts",  "stes",  "etc",  "cf",
    "ibid", "op",  "cit", "ndlr", "nb",   "p",     "pp",   "vol",   "chap", "tome",
    "fig",  "av",  "bd",  "bld",  "rte",  "no",    "nos"};

constexpr std::size_t longestAbbreviation() {
  std::size_t longest = 0;
  for (const auto abbreviation : englishAbbreviations) {
    longest = std::max(longest, abbreviation.size());
  }
  for (const auto abbreviation : frenchAbbreviations) {
    longest = std::max(longest, abbreviation.size());
  }
  return longest;
}

// Lower-casing maps each scalar to one or more and a scalar takes at most four bytes, so a word
// longer than this lowers to no abbreviation.
constexpr std::size_t kLongestAbbreviationWordBytes = 4 * longestAbbreviation();

bool isAbbreviation(std::string_view lowered, PocketTtsLanguage language) {
  if (language == PocketTtsLanguage::french24L) {
    return std::find(frenchAbbreviations.begin(), frenchAbbreviations.end(), lowered) !=
           frenchAbbreviations.end();
  }
  return std::find(englishAbbreviations.begin(), englishAbbreviations.end(), lowered) !=
         englishAbbreviations.end();
}

bool isNumberCharacter(std::string_view character) {
  const auto scalars = platform::text::utf32(character);
  return !scalars.empty() && u_getIntPropertyValue(static_cast<UChar32>(scalars.front()),
                                                   UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// The last word of a sentence so far, trimmed of white space, as wordsOf cuts it with any white
// space between words, kept up to date character by character: a "." that does not end the
// sentence then costs no more than any other character, however long the sentence.
class SentenceLastWord {
 public:
  // `character` was appended to the sentence and ends at `end`.
  void add(std::string_view character, std::size_t end) {
    const std::size_t start = end - character.size();
    if (!started_) {
      // Trimming may cut into the first character: the part from its first scalar that is no
      // white space is a character of the trimmed sentence.
      const std::string_view kept = platform::text::trimmingWhitespace(character);
      if (kept.empty()) return;
      started_ = true;
      beginWord(start + static_cast<std::size_t>(kept.data() - character.data()));
    } else if (platform::text::isWhitespace(character)) {
      inWord_ = false;
      return;
    } else if (!inWord_) {
      beginWord(start);
    } else {
      characters_ = std::min<std::size_t>(characters_ + 1, 2);
    }
    end_ = end;
  }

  // Nothing before any word.
  std::string_view in(std::string_view sentence) const {
    return started_ ? sentence.substr(start_, end_ - start_) : std::string_view();
  }
  bool isOneCharacter() const { return started_ && characters_ == 1; }

 private:
  void beginWord(std::size_t start) {
    inWord_ = true;
    start_ = start;
    characters_ = 1;
  }

  bool started_ = false;
  bool inWord_ = false;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  std::size_t characters_ = 0;  // up to 2
};

// Whether a "." after `lastWord` leaves the sentence open: an abbreviation or an initial.
bool dotContinues(std::string_view lastWord, bool isOneCharacter, PocketTtsLanguage language) {
  if (lastWord.size() <= kLongestAbbreviationWordBytes &&
      isAbbreviation(platform::text::lowercased(lastWord), language)) {
    return true;
  }
  return isOneCharacter && platform::text::isUppercase(lastWord);
}

bool isAsciiText(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
}

// The ASCII characters with the White_Space property.
bool isAsciiWhitespace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Pieces between spaces (or any white space), empty ones left out.
std::vector<std::string_view> wordsOf(std::string_view text, bool anyWhitespace) {
  std::vector<std::string_view> words;
  // In ASCII every byte is a character of its own, CR LF aside, which is white space either way
  // or no space at all.
  if (isAsciiText(text)) {
    std::size_t start = 0;
    for (std::size_t at = 0; at <= text.size(); ++at) {
      const bool separator =
          at == text.size() || (anyWhitespace ? isAsciiWhitespace(text[at]) : text[at] == ' ');
      if (!separator) continue;
      if (at > start) words.push_back(text.substr(start, at - start));
      start = at + 1;
    }
    return words;
  }
  std::size_t start = 0;
  bool inWord = false;
  const auto characters = platform::text::graphemes(text);
  std::size_t offset = 0;
  for (const auto character : characters) {
    const bool separator =
        anyWhitespace ? platform::text::isWhitespace(character) : character == " ";
    if (separator) {
      if (inWord) words.push_back(text.substr(start, offset - start));
      inWord = false;
    } else if (!inWord) {
      inWord = true;
      start = offset;
    }
    offset += character.size();
  }
  if (inWord) words.push_back(text.substr(start));
  return words;
}

std::string joinedWords(const std::vector<std::string_view>& words) {
  std::string text;
  for (const auto word : words) {
    if (!text.empty()) text += ' ';
    text += word;
  }
  return text;
}

void appendTrimmed(std::vector<std::string>& pieces, std::string_view piece) {
  const auto trimmed = platform::text::trimmingWhitespace(piece);
  if (!trimmed.empty()) pieces.emplace_back(trimmed);
}

// False when `text` surely encodes to more than `limit` tokens: no piece holds more than the
// vocabulary's longest piece text in scalars, and the word mark goes in front. Spares encoding a
// long text whole only to learn that it needs cutting.
bool mayHoldAtMost(std::string_view text, std::int64_t limit,
                   const SentencePieceTokenizer& tokenizer) {
  std::int64_t scalars = 1;
  for (const char c : text) scalars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  const std::int64_t longest = std::max(tokenizer.maxPieceLength(), 1);
  return (scalars + longest - 1) / longest <= limit;
}

std::int64_t tokenCount(std::string_view text, const SentencePieceTokenizer& tokenizer) {
  return static_cast<std::int64_t>(modelTokens(text, tokenizer).size());
}

struct ChunkBudget {
  const SentencePieceTokenizer& tokenizer;
  std::int64_t maxTokens;
  std::int64_t position;
  PocketTtsLanguage language;

  bool fits(std::string_view text) const {
    const auto prepared = prepareText(text, false, language);
    const std::int64_t tokens = tokenCount(prepared.text, tokenizer);
    return tokens <= maxTokens &&
           position + tokens + chunkFrameEstimate(prepared.text) <= chunkCacheCapacity;
  }
};

std::vector<std::string> splitByWords(std::string_view text, const ChunkBudget& budget) {
  const auto words = wordsOf(text, false);
  if (words.size() < 2) return {std::string(text)};
  std::vector<std::vector<std::string_view>> groups;
  std::vector<std::string_view> group;
  for (const auto word : words) {
    auto candidate = group;
    candidate.push_back(word);
    if (group.empty() || budget.fits(joinedWords(candidate))) {
      group = std::move(candidate);
    } else {
      groups.push_back(std::move(group));
      group = {word};
    }
  }
  if (!group.empty()) groups.push_back(std::move(group));
  if (groups.size() >= 2 && groups.back().size() == 1 && groups[groups.size() - 2].size() >= 2) {
    auto shortened = groups[groups.size() - 2];
    auto lengthened = groups.back();
    lengthened.insert(lengthened.begin(), shortened.back());
    shortened.pop_back();
    if (budget.fits(joinedWords(shortened)) && budget.fits(joinedWords(lengthened))) {
      groups[groups.size() - 2] = std::move(shortened);
      groups.back() = std::move(lengthened);
    }
  }
  std::vector<std::string> pieces;
  for (const auto& each : groups) pieces.push_back(joinedWords(each));
  return pieces;
}

std::vector<std::string> splitSentenceByClauses(std::string_view sentence,
                                                const ChunkBudget& budget) {
  std::vector<std::string> pieces;
  std::string current;
  for (const auto& clause : splitAtClauseBreaks(sentence)) {
    std::string candidate = current.empty() ? clause : current + " " + clause;
    if (budget.fits(candidate)) {
      current = std::move(candidate);
      continue;
    }
    if (!current.empty()) pieces.push_back(current);
    current.clear();
    if (budget.fits(clause)) {
      current = clause;
    } else {
      for (auto& piece : splitByWords(clause, budget)) pieces.push_back(std::move(piece));
    }
  }
  if (!current.empty()) pieces.push_back(current);
  if (pieces.empty()) pieces.emplace_back(sentence);
  return pieces;
}

std::string replacedScalars(std::string_view text, PocketTtsLanguage language) {
  // Every scalar replaced here lies beyond ASCII.
  if (isAsciiText(text)) return std::string(text);
  std::u32string scalars = platform::text::utf32(text);
  for (auto& scalar : scalars) {
    if (scalar == U'\u2018' || scalar == U'\u2019') scalar = U'\'';
    if (scalar == U'\u201C' || scalar == U'\u201D') scalar = U'"';
    if (language == PocketTtsLanguage::french24L) {
      if (scalar == U'\u00AB' || scalar == U'\u00BB') scalar = U'"';
      if (scalar == U'\u00A0' || scalar == U'\u202F') scalar = U' ';
    }
  }
  return platform::text::utf8(scalars);
}

}  // namespace

std::int64_t chunkTokenLimit(std::int64_t maxTokensPerChunk, std::int64_t voiceCachePosition) {
  if (maxTokensPerChunk < 1) {
    throw PocketTTSError::processingFailed("PocketTTS maxTokensPerChunk must be greater than zero");
  }
  if (voiceCachePosition < 0) {
    throw PocketTTSError::processingFailed("PocketTTS voice cache position cannot be negative");
  }
  if (voiceCachePosition <= chunkCacheCapacity - 2) {
    return std::min(chunkCacheCapacity - 1 - voiceCachePosition, maxTokensPerChunk);
  }
  throw PocketTTSError::processingFailed(
      "PocketTTS voice conditioning uses " + platform::text::integerText(voiceCachePosition) +
      " of " + platform::text::integerText(chunkCacheCapacity) +
      " cache positions, leaving too little " + "room for generation");
}

std::int64_t cachePositionAfterVoice(const PocketTtsVoiceData& voice) {
  if (voice.cacheSnapshot) {
    const auto& layers = voice.cacheSnapshot->layers;
    if (layers.empty()) return voice.cacheSnapshot->cacheSeqLen;
    std::int64_t largest = layers.front().offset;
    for (const auto& layer : layers) largest = std::max(largest, layer.offset);
    return largest;
  }
  return voice.promptLength <= 0 ? 0 : voice.promptLength + 1;
}

std::string normalizeChunkText(std::string_view text, PocketTtsLanguage language) {
  const std::string replaced = replacedScalars(platform::text::trimmingWhitespace(text), language);
  // Every white-space run becomes one space; the ends were trimmed already.
  std::string collapsed;
  if (isAsciiText(replaced)) {
    collapsed.reserve(replaced.size());
    bool inSpace = false;
    for (const char c : replaced) {
      if (isAsciiWhitespace(c)) {
        inSpace = true;
        continue;
      }
      if (inSpace && !collapsed.empty()) collapsed += ' ';
      inSpace = false;
      collapsed += c;
    }
    return collapsed;
  }
  bool inSpace = false;
  for (const auto character : platform::text::graphemes(replaced)) {
    if (platform::text::isWhitespace(character)) {
      inSpace = true;
      continue;
    }
    if (inSpace && !collapsed.empty()) collapsed += ' ';
    inSpace = false;
    collapsed += character;
  }
  // A trailing no-break space turned space stays trimmed.
  return collapsed;
}

PreparedText prepareText(std::string_view text, bool isMidSentence, PocketTtsLanguage language) {
  std::string prepared = normalizeChunkText(text, language);
  if (!isMidSentence) {
    while (!prepared.empty() &&
           (prepared.back() == ',' || prepared.back() == ';' || prepared.back() == ':')) {
      prepared.pop_back();
    }
    prepared = std::string(platform::text::trimmingHorizontalWhitespace(prepared));
    const auto characters = platform::text::graphemes(prepared);
    if (!characters.empty() && platform::text::isLetter(characters.front())) {
      const std::size_t firstSize = characters.front().size();
      prepared = platform::text::uppercased(characters.front()) + prepared.substr(firstSize);
    }
    if (!prepared.empty() && prepared.back() != '.' && prepared.back() != '!' &&
        prepared.back() != '?') {
      prepared += '.';
    }
  }
  const auto words = wordsOf(prepared, false).size();
  if (isMidSentence || words > 4) return {prepared, PocketTtsConstants::longTextFramesAfterEos};
  return {std::string(PocketTtsConstants::shortTextPadSpaces, ' ') + prepared,
          PocketTtsConstants::shortTextFramesAfterEos};
}

std::vector<int> modelTokens(std::string_view text, const SentencePieceTokenizer& tokenizer) {
  // The raw encoder would read each space as a byte and lose the word-start pieces the model
  // was trained on; the chunk budget counts these same ids.
  return tokenizer.encodeText(text);
}

std::vector<std::string> splitIntoSentences(std::string_view text, PocketTtsLanguage language) {
  std::vector<std::string> sentences;
  const auto characters = platform::text::graphemes(text);
  std::string current;
  SentenceLastWord lastWord;
  for (std::size_t index = 0; index < characters.size(); ++index) {
    const auto character = characters[index];
    bool ends = character == "!" || character == "?";
    if (character == ".") {
      ends = !dotContinues(lastWord.in(current), lastWord.isOneCharacter(), language) &&
             !(index + 1 < characters.size() && isNumberCharacter(characters[index + 1]));
    }
    current += character;
    lastWord.add(character, current.size());
    if (ends) {
      appendTrimmed(sentences, current);
      current.clear();
      lastWord = SentenceLastWord();
    }
  }
  appendTrimmed(sentences, current);
  return sentences;
}

std::vector<std::string> splitAtClauseBreaks(std::string_view text) {
  std::vector<std::string> clauses;
  const auto characters = platform::text::graphemes(text);
  std::string current;
  for (std::size_t index = 0; index < characters.size(); ++index) {
    const auto character = characters[index];
    current += character;
    bool ends = character == ";" || character == ":";
    if (character == ",") {
      const bool digitGroup = index > 0 && index + 1 < characters.size() &&
                              isNumberCharacter(characters[index - 1]) &&
                              isNumberCharacter(characters[index + 1]);
      ends = !digitGroup;
    }
    if (ends) {
      appendTrimmed(clauses, current);
      current.clear();
    }
  }
  appendTrimmed(clauses, current);
  return clauses;
}

std::vector<TextChunk> splitIntoChunks(std::string_view text,
                                       const SentencePieceTokenizer& tokenizer,
                                       std::int64_t maxTokens, std::int64_t targetTokens,
                                       std::int64_t voiceCachePosition,
                                       PocketTtsLanguage language) {
  const std::string normalized = normalizeChunkText(text, language);
  const std::int64_t target = std::min(maxTokens, targetTokens);
  const ChunkBudget budget{tokenizer, maxTokens, voiceCachePosition, language};
  if (mayHoldAtMost(normalized, target, tokenizer) && tokenCount(normalized, tokenizer) <= target &&
      budget.fits(normalized)) {
    return {{normalized, false}};
  }
  std::vector<TextChunk> pieces;
  for (const auto& sentence : splitIntoSentences(normalized, language)) {
    if (budget.fits(sentence)) {
      pieces.push_back({sentence, false});
      continue;
    }
    bool first = true;
    for (auto& piece : splitSentenceByClauses(sentence, budget)) {
      pieces.push_back({std::move(piece), !first});
      first = false;
    }
  }
  if (pieces.empty()) return {{normalized, false}};

  std::vector<TextChunk> chunks;
  TextChunk current = pieces.front();
  for (std::size_t index = 1; index < pieces.size(); ++index) {
    const auto& next = pieces[index];
    if (next.isMidSentence == current.isMidSentence) {
      std::string merged = current.text + " " + next.text;
      // The unprepared count first: most merges that fail, fail there, and need no second
      // encoding.
      if (tokenCount(merged, tokenizer) <= target) {
        const auto prepared = prepareText(merged, current.isMidSentence, language);
        const std::int64_t preparedTokens = tokenCount(prepared.text, tokenizer);
        if (preparedTokens <= maxTokens &&
            voiceCachePosition + preparedTokens + chunkFrameEstimate(prepared.text) <=
                chunkCacheCapacity) {
          current.text = std::move(merged);
          continue;
        }
      }
    }
    chunks.push_back(std::move(current));
    current = next;
  }
  chunks.push_back(std::move(current));
  return chunks;
}

std::int64_t chunkFrameEstimate(std::string_view preparedText) {
  const auto words = static_cast<double>(wordsOf(preparedText, true).size());
  const auto estimate = static_cast<std::int64_t>(
      std::ceil((words * 0.5 + 2.0) * (static_cast<double>(PocketTtsConstants::sampleRate) /
                                       PocketTtsConstants::samplesPerFrame)));
  return estimate < 2 ? 1 : estimate;
}

std::int64_t generationFrameLimit(std::string_view chunkText) {
  const auto words = static_cast<double>(wordsOf(chunkText, false).size());
  return static_cast<std::int64_t>((words + 2.0) * 12.5);
}

}  // namespace corvane::PocketTtsSynthesizer
