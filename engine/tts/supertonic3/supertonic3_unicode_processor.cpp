#include "engine/tts/supertonic3/supertonic3_unicode_processor.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <utility>

#include "engine/tts/supertonic3/supertonic3_constants.h"
#include "engine/tts/supertonic3/supertonic3_error.h"
#include "platform/text/characters.h"
#include "platform/text/icu_strings.h"
#include "platform/text/replace_all.h"
#include "platform/text/utf8.h"

namespace corvane {

namespace {

using platform::text::characterCount;
using platform::text::replaceAll;
using platform::text::trimmingWhitespace;

bool isAsciiText(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
}

// The scalar at `offset` of valid UTF-8 text, and where the next one starts.
UChar32 scalarAt(std::string_view text, std::size_t& offset) {
  const auto length = static_cast<int32_t>(text.size());
  auto index = static_cast<int32_t>(offset);
  UChar32 scalar = 0;
  U8_NEXT(text.data(), index, length, scalar);
  offset = static_cast<std::size_t>(index);
  return scalar;
}

// What "\s" matches in the engine's patterns: the White_Space characters.
bool isPatternSpace(UChar32 c) {
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
  return c >= 0 && u_isUWhiteSpace(c);
}

// The end of the run of pattern spaces that starts at `offset`.
std::size_t patternSpaceRunEnd(std::string_view text, std::size_t offset) {
  while (offset < text.size()) {
    std::size_t next = offset;
    if (!isPatternSpace(scalarAt(text, next))) break;
    offset = next;
  }
  return offset;
}

constexpr std::array<std::string_view, 21> sentenceAbbreviations{
    "Dr.",   "Mr.",  "Mrs.", "Ms.", "Prof.", "Sr.",  "Jr.", "St.",  "Ave.", "Rd.",  "Blvd.",
    "Dept.", "Inc.", "Ltd.", "Co.", "Corp.", "etc.", "vs.", "i.e.", "e.g.", "Ph.D."};

std::string trimmed(std::string_view text) { return std::string(trimmingWhitespace(text)); }

// The pieces around each match of "\n\s*\n": a line feed, then the run of spaces after it up
// to its last line feed (the run's greedy match gives back what follows that line feed).
std::vector<std::string> splitParagraphs(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  std::size_t at = text.find('\n');
  while (at != std::string_view::npos) {
    const std::size_t runEnd = patternSpaceRunEnd(text, at + 1);
    const std::size_t lastBreak = text.substr(0, runEnd).rfind('\n');
    if (lastBreak == at) {
      at = text.find('\n', at + 1);
      continue;
    }
    pieces.emplace_back(text.substr(start, at - start));
    start = lastBreak + 1;
    at = text.find('\n', start);
  }
  if (pieces.empty()) return {std::string(text)};
  if (start < text.size()) pieces.emplace_back(text.substr(start));
  return pieces;
}

constexpr std::size_t longestSentenceAbbreviation() {
  std::size_t longest = 0;
  for (const auto abbreviation : sentenceAbbreviations) {
    longest = std::max(longest, abbreviation.size());
  }
  return longest;
}

// Whether the sentence text before a mark, trimmed of spaces and tabs, and the mark end with an
// abbreviation. Only as much of the end as the longest abbreviation is copied.
bool endsWithAbbreviation(std::string_view trimmedText, char mark) {
  constexpr std::size_t kept = longestSentenceAbbreviation() - 1;
  std::string candidate(
      trimmedText.substr(trimmedText.size() - std::min(kept, trimmedText.size())));
  candidate += mark;
  return std::any_of(
      sentenceAbbreviations.begin(), sentenceAbbreviations.end(),
      [&](std::string_view abbreviation) { return candidate.ends_with(abbreviation); });
}

// The next '.', '!' or '?' from `from`, or npos. Written out: find_first_of searches the set
// once for every byte of the text.
std::size_t nextSentenceMark(std::string_view text, std::size_t from) {
  for (std::size_t at = from; at < text.size(); ++at) {
    if (text[at] == '.' || text[at] == '!' || text[at] == '?') return at;
  }
  return std::string_view::npos;
}

// Sentences end at each match of "([.!?])\s+" unless an abbreviation ends there.
std::vector<std::string> splitSentences(std::string_view paragraph) {
  std::vector<std::string> sentences;
  std::size_t start = 0;
  std::size_t at = nextSentenceMark(paragraph, 0);
  while (at != std::string_view::npos) {
    const std::size_t matchEnd = patternSpaceRunEnd(paragraph, at + 1);
    if (matchEnd == at + 1) {
      at = nextSentenceMark(paragraph, at + 1);
      continue;
    }
    // A sentence starts past white space (the paragraph is trimmed, and each match takes the
    // run after its mark), so trimming looks only at the spaces before this mark.
    const std::string_view text =
        platform::text::trimmingHorizontalWhitespace(paragraph.substr(start, at - start));
    if (!endsWithAbbreviation(text, paragraph[at])) {
      sentences.emplace_back(paragraph.substr(start, matchEnd - start));
      start = matchEnd;
    }
    at = nextSentenceMark(paragraph, matchEnd);
  }
  if (start < paragraph.size()) sentences.emplace_back(paragraph.substr(start));
  if (sentences.empty()) return {std::string(paragraph)};
  return sentences;
}

std::vector<std::string> splitAtCharacter(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, start)) {
    pieces.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
  pieces.emplace_back(text.substr(start));
  return pieces;
}

std::vector<std::string> splitWords(std::string_view text) {
  std::vector<std::string> words;
  // In ASCII each byte is a character (CR LF is white space either way).
  if (isAsciiText(text)) {
    std::size_t start = 0;
    for (std::size_t at = 0; at <= text.size(); ++at) {
      if (at < text.size() && !(text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) {
        continue;
      }
      if (at > start) words.emplace_back(text.substr(start, at - start));
      start = at + 1;
    }
    return words;
  }
  std::string current;
  for (const std::string_view character : platform::text::graphemes(text)) {
    if (platform::text::isWhitespace(character)) {
      if (!current.empty()) words.push_back(std::move(current));
      current.clear();
    } else {
      current += character;
    }
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

enum class PackLevel { sentences, commas, words };

void pack(const std::vector<std::string>& pieces, PackLevel level, int maxLength,
          std::vector<std::string>& chunks);

void packSentences(std::string_view paragraph, int maxLength, std::vector<std::string>& chunks) {
  pack(splitSentences(paragraph), PackLevel::sentences, maxLength, chunks);
}

void splitAtCommas(std::string_view sentence, int maxLength, std::vector<std::string>& chunks) {
  pack(splitAtCharacter(sentence, ','), PackLevel::commas, maxLength, chunks);
}

void splitAtWords(std::string_view part, int maxLength, std::vector<std::string>& chunks) {
  pack(splitWords(part), PackLevel::words, maxLength, chunks);
}

// One greedy packer for the three levels; only the joiner and what happens to an oversized
// piece differ.
void pack(const std::vector<std::string>& pieces, PackLevel level, int maxLength,
          std::vector<std::string>& chunks) {
  const std::string_view joiner = level == PackLevel::commas ? ", " : " ";
  const std::size_t limit = static_cast<std::size_t>(std::max(maxLength, 0));
  std::string current;
  // A joiner begins with a space or a comma, after which a new character always starts, so the
  // count of the joined text is the sum of the counts and need not be taken again.
  std::size_t currentCount = 0;
  const auto flush = [&] {
    std::string chunk = trimmed(current);
    if (!chunk.empty()) chunks.push_back(std::move(chunk));
    current.clear();
    currentCount = 0;
  };
  for (const std::string& rawPiece : pieces) {
    const std::string_view piece = trimmingWhitespace(rawPiece);
    if (piece.empty()) continue;
    const std::size_t pieceCount = characterCount(piece);
    if (level != PackLevel::words && pieceCount > limit) {
      flush();
      if (level == PackLevel::sentences) {
        splitAtCommas(piece, maxLength, chunks);
      } else {
        splitAtWords(piece, maxLength, chunks);
      }
      continue;
    }
    if (!current.empty() && currentCount + pieceCount + joiner.size() > limit) {
      chunks.push_back(current);
      current = piece;
      currentCount = pieceCount;
    } else if (!current.empty()) {
      const std::size_t joinedAt = current.size();
      current += joiner;
      current += piece;
      // After the joiner's last character an ASCII one always starts a character of its own;
      // anything else may join it, so the joined text is counted.
      const bool startsApart = (static_cast<unsigned char>(piece.front()) & 0x80) == 0;
      currentCount += startsApart ? joiner.size() + pieceCount
                                  : characterCount(std::string_view(current).substr(joinedAt));
    } else {
      current = piece;
      currentCount = pieceCount;
    }
  }
  flush();
}

bool isEmoji(UChar32 c) {
  return (c >= 0x1F680 && c <= 0x1F6FF) || (c >= 0x1F700 && c <= 0x1F7FF) ||
         (c >= 0x1F800 && c <= 0x1F9FF) || (c >= 0x1FA00 && c <= 0x1FAFF) ||
         (c >= 0x2600 && c <= 0x26FF) || (c >= 0x1F300 && c <= 0x1F64F) ||
         (c >= 0x2700 && c <= 0x27BF) || (c >= 0x1F1E6 && c <= 0x1F1FF);
}

std::string compatibilityDecomposedWithoutEmoji(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
  // Bytes that are no UTF-8 become U+FFFD first: the decomposition would pass them through.
  const std::string valid = platform::text::utf8Lossy(text);
  std::string decomposed;
  if (U_SUCCESS(status) && nfkd != nullptr) {
    icu::StringByteSink<std::string> sink(&decomposed, static_cast<int32_t>(valid.size()));
    nfkd->normalizeUTF8(0, icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())), sink,
                        nullptr, status);
  }
  if (U_FAILURE(status) || nfkd == nullptr) decomposed = valid;
  // The emoji ranges all lie at three- and four-byte scalars: the rest is copied as it comes.
  std::string kept;
  kept.reserve(decomposed.size());
  for (std::size_t offset = 0; offset < decomposed.size();) {
    const auto lead = static_cast<unsigned char>(decomposed[offset]);
    if (lead < 0xE0) {
      const std::size_t size = lead < 0x80 ? 1 : 2;
      kept.append(decomposed, offset, size);
      offset += size;
      continue;
    }
    const std::size_t start = offset;
    if (!isEmoji(scalarAt(decomposed, offset))) kept.append(decomposed, start, offset - start);
  }
  return kept;
}

std::vector<UChar32> scalarsOf(std::string_view text) {
  const icu::UnicodeString unicode = platform::text::toUnicode(text);
  std::vector<UChar32> scalars;
  scalars.reserve(static_cast<std::size_t>(unicode.length()));
  for (int32_t index = 0; index < unicode.length(); index = unicode.moveIndex32(index, 1)) {
    scalars.push_back(unicode.char32At(index));
  }
  return scalars;
}

std::size_t scalarCount(std::string_view text) {
  return static_cast<std::size_t>(platform::text::toUnicode(text).countChar32());
}

bool fitsTextLength(std::string_view chunk, std::string_view language) {
  return scalarCount(Supertonic3UnicodeProcessor::preprocess(chunk, language)) <=
         static_cast<std::size_t>(Supertonic3Constants::maxTextLength);
}

// Greedy by characters: the last resort for a word whose normalised form is too long alone.
void cutByCharacters(std::string_view word, std::string_view language,
                     std::vector<std::string>& parts) {
  std::string current;
  for (const std::string_view character : platform::text::graphemes(word)) {
    std::string candidate = current + std::string(character);
    if (!current.empty() && !fitsTextLength(candidate, language)) {
      parts.push_back(std::move(current));
      current = std::string(character);
    } else {
      current = std::move(candidate);
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
}

// Bytes that start something the replacement pass may change: the ASCII characters it replaces
// and every byte beyond ASCII (decoded there to see whether it is a replaced symbol).
constexpr std::array<bool, 256> kTouchedBytes = [] {
  std::array<bool, 256> touched{};
  for (const char c : std::string_view("_[]|/#`\\@")) touched[static_cast<unsigned char>(c)] = true;
  for (std::size_t byte = 0x80; byte < touched.size(); ++byte) touched[byte] = true;
  return touched;
}();

// The replacements of single characters (dashes, quotes, brackets, arrows, slashes), the
// removed symbols, and "@" as " at ".
std::string withCharactersReplaced(std::string_view text) {
  std::string result;
  result.reserve(text.size() + 8);
  for (std::size_t offset = 0; offset < text.size();) {
    // Runs that nothing replaces are copied whole.
    std::size_t runEnd = offset;
    while (runEnd < text.size() && !kTouchedBytes[static_cast<unsigned char>(text[runEnd])]) {
      ++runEnd;
    }
    result.append(text.substr(offset, runEnd - offset));
    offset = runEnd;
    if (offset == text.size()) break;
    const char byte = text[offset];
    if ((static_cast<unsigned char>(byte) & 0x80) == 0) {
      ++offset;
      switch (byte) {
        case '_':
        case '[':
        case ']':
        case '|':
        case '/':
        case '#':
          result += ' ';
          break;
        case '`':
          result += '\'';
          break;
        case '\\':
          break;
        case '@':
          result += " at ";
          break;
        default:
          result += byte;
      }
      continue;
    }
    const std::size_t start = offset;
    switch (scalarAt(text, offset)) {
      case 0x2013:
      case 0x2011:
      case 0x2014:
        result += '-';
        break;
      case 0x201C:
      case 0x201D:
        result += '"';
        break;
      case 0x2018:
      case 0x2019:
      case 0x00B4:
        result += '\'';
        break;
      case 0x2192:
      case 0x2190:
        result += ' ';
        break;
      case 0x2665:
      case 0x2606:
      case 0x2661:
      case 0x00A9:
        break;
      default:
        result.append(text.substr(start, offset - start));
    }
  }
  return result;
}

bool isMarkAfterNoSpace(char c) {
  switch (c) {
    case ',':
    case '.':
    case '!':
    case '?':
    case ';':
    case ':':
    case '\'':
      return true;
    default:
      return false;
  }
}

bool isCollapsedQuote(char c) { return c == '"' || c == '\'' || c == '`'; }

// No space before , . ! ? ; : or ', and runs of one straight quote (or apostrophe, or backquote)
// as one.
std::string withoutSpacesBeforeMarksOrRepeatedQuotes(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  std::size_t runStart = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    const bool dropped = (c == ' ' && at + 1 < text.size() && isMarkAfterNoSpace(text[at + 1])) ||
                         (isCollapsedQuote(c) && (at > runStart    ? text[at - 1]
                                                  : result.empty() ? '\0'
                                                                   : result.back()) == c);
    if (!dropped) continue;
    result.append(text.substr(runStart, at - runStart));
    runStart = at + 1;
  }
  result.append(text.substr(runStart));
  return result;
}

// Every run of pattern spaces as one space.
std::string withSpacesCollapsed(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t offset = 0; offset < text.size();) {
    std::size_t plain = offset;
    while (plain < text.size() && (static_cast<unsigned char>(text[plain]) & 0x80) == 0 &&
           !isPatternSpace(text[plain])) {
      ++plain;
    }
    result.append(text.substr(offset, plain - offset));
    offset = plain;
    if (offset == text.size()) break;
    const std::size_t runEnd = patternSpaceRunEnd(text, offset);
    if (runEnd > offset) {
      result += ' ';
      offset = runEnd;
      continue;
    }
    const std::size_t start = offset;
    scalarAt(text, offset);
    result.append(text.substr(start, offset - start));
  }
  return result;
}

bool endsWithClosingPunctuation(std::string_view text) {
  // . ! ? ; : , ' " “ ” ‘ ’ ) ] } … 。 」 』 】 〉 》 › »
  static constexpr std::array<UChar32, 24> closing{
      '.', '!', '?', ';',    ':',    ',',    '\'',   '"',    0x201C, 0x201D, 0x2018, 0x2019,
      ')', ']', '}', 0x2026, 0x3002, 0x300D, 0x300F, 0x3011, 0x3009, 0x300B, 0x203A, 0x00BB};
  auto offset = static_cast<int32_t>(text.size());
  UChar32 last = 0;
  U8_PREV(text.data(), 0, offset, last);
  return std::find(closing.begin(), closing.end(), last) != closing.end();
}

}  // namespace

std::vector<std::string> Supertonic3UnicodeProcessor::splitIntoChunks(std::string_view text,
                                                                      int maxLength) {
  const std::string whole = trimmed(text);
  std::vector<std::string> chunks;
  if (whole.empty()) return chunks;
  for (const std::string& rawParagraph : splitParagraphs(whole)) {
    std::string paragraph = trimmed(rawParagraph);
    if (paragraph.empty()) continue;
    if (characterCount(paragraph) <= static_cast<std::size_t>(std::max(maxLength, 0))) {
      chunks.push_back(std::move(paragraph));
    } else {
      packSentences(paragraph, maxLength, chunks);
    }
  }
  return chunks;
}

std::vector<std::string> Supertonic3UnicodeProcessor::fitToTextLength(
    const std::vector<std::string>& chunks, std::string_view language) {
  std::vector<std::string> fitted;
  for (const std::string& chunk : chunks) {
    if (fitsTextLength(chunk, language)) {
      fitted.push_back(chunk);
      continue;
    }
    std::string current;
    for (const std::string& word : splitWords(chunk)) {
      if (!fitsTextLength(word, language)) {
        if (!current.empty()) fitted.push_back(std::move(current));
        current.clear();
        cutByCharacters(word, language, fitted);
        continue;
      }
      std::string candidate = current.empty() ? word : current + " " + word;
      if (!current.empty() && !fitsTextLength(candidate, language)) {
        fitted.push_back(std::move(current));
        current = word;
      } else {
        current = std::move(candidate);
      }
    }
    if (!current.empty()) fitted.push_back(std::move(current));
  }
  return fitted;
}

std::string Supertonic3UnicodeProcessor::preprocess(std::string_view text,
                                                    std::string_view language) {
  // The steps run in order, each over the whole text, but the single-character replacements and
  // removals go in one pass (none of them makes what another looks for), as do the spaces before
  // punctuation and the repeated quotes: each pass gives what its steps one after the other give.
  const std::string decomposed =
      isAsciiText(text) ? std::string(text) : compatibilityDecomposedWithoutEmoji(text);
  std::string result = withCharactersReplaced(decomposed);
  if (result.find(".,") != std::string::npos) {
    replaceAll(result, "e.g.,", "for example, ");
    replaceAll(result, "i.e.,", "that is, ");
  }
  result = withSpacesCollapsed(withoutSpacesBeforeMarksOrRepeatedQuotes(result));
  result = trimmed(result);
  if (!result.empty() && !endsWithClosingPunctuation(result)) result += ".";
  const std::string tag(language);
  std::string tagged;
  tagged.reserve(result.size() + 2 * tag.size() + 5);
  tagged.append("<").append(tag).append(">").append(result).append("</").append(tag).append(">");
  return tagged;
}

std::vector<std::vector<std::vector<float>>> Supertonic3UnicodeProcessor::makeTextMask(
    const std::vector<std::int64_t>& lengths, int length) {
  std::vector<std::vector<std::vector<float>>> mask;
  mask.reserve(lengths.size());
  const std::int64_t width = std::max(length, 0);
  for (const std::int64_t textLength : lengths) {
    std::vector<float> row(static_cast<std::size_t>(width), 0.0F);
    std::fill_n(row.begin(), std::clamp<std::int64_t>(textLength, 0, width), 1.0F);
    mask.push_back({std::move(row)});
  }
  return mask;
}

Supertonic3UnicodeProcessor::Encoded Supertonic3UnicodeProcessor::process(
    const std::vector<std::string>& texts, const std::vector<std::string>& languages) const {
  constexpr std::size_t rowLength = Supertonic3Constants::maxTextLength;
  std::vector<std::string> normalised;
  const std::size_t count = std::min(texts.size(), languages.size());
  for (std::size_t index = 0; index < count; ++index) {
    if (!Supertonic3Constants::isSupportedLanguage(languages[index])) {
      throw Supertonic3Error::unsupportedLanguage(languages[index]);
    }
    normalised.push_back(preprocess(texts[index], languages[index]));
  }
  Encoded encoded;
  std::vector<std::int64_t> lengths;
  for (const std::string& text : normalised) {
    const std::vector<UChar32> scalars = scalarsOf(text);
    const std::size_t length = std::min(scalars.size(), rowLength);
    std::vector<std::int64_t> row(rowLength, 0);
    for (std::size_t position = 0; position < length; ++position) {
      const auto c = static_cast<std::size_t>(scalars[position]);
      row[position] = c < indexer_.size() ? indexer_[c] : -1;
    }
    encoded.textIds.push_back(std::move(row));
    lengths.push_back(static_cast<std::int64_t>(length));
  }
  encoded.textMask = makeTextMask(lengths, static_cast<int>(rowLength));
  return encoded;
}

}  // namespace corvane
