#include "engine/tts/frontend/mandarin_pinyin_dict.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <system_error>

#include "platform/files/read_file.h"
#include "platform/text/characters.h"
#include "platform/text/utf8.h"

namespace corvane {

namespace {

// A record reader that never reads past the end: every length is compared with what remains.
class DictReader {
 public:
  explicit DictReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool atEnd() const { return position_ == bytes_.size(); }
  std::size_t remaining() const { return bytes_.size() - position_; }
  std::uint8_t byte() { return bytes_[position_++]; }
  std::uint32_t little(std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
      value |= std::uint32_t{bytes_[position_ + i]} << (8 * i);
    position_ += width;
    return value;
  }
  std::string text(std::size_t length, const std::string& field) {
    std::string decoded(reinterpret_cast<const char*>(bytes_.data() + position_), length);
    position_ += length;
    if (platform::text::utf8Lossy(decoded) != decoded) throw MandarinPinyinDict::LoadError(field);
    return decoded;
  }

  std::vector<std::string> readings(const std::string& field) {
    const std::uint8_t count = byte();
    std::vector<std::string> list;
    list.reserve(count);
    for (std::uint8_t i = 0; i < count; ++i) {
      if (remaining() < 1) throw MandarinPinyinDict::LoadError(field);
      const std::uint8_t length = byte();
      if (remaining() < length) throw MandarinPinyinDict::LoadError(field + " payload");
      list.push_back(text(length, field + " utf8"));
    }
    return list;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

std::vector<std::uint8_t> readDictFile(const std::filesystem::path& file) {
  std::error_code error;
  const auto bytes = platform::files::readWholeFile(file, error);
  if (!bytes)
    throw std::filesystem::filesystem_error("The dictionary could not be read", file, error);
  return {bytes->begin(), bytes->end()};
}

}  // namespace

MandarinPinyinDict::LoadError::LoadError(const std::string& field)
    : KindedError(LoadErrorKind::truncated, "Mandarin G2P dict " + field + " is truncated") {}

MandarinPinyinDict::MandarinPinyinDict(std::map<std::string, std::vector<std::string>> phrases,
                                       std::map<std::uint32_t, std::vector<std::string>> singles)
    : phrases(std::move(phrases)), singles(std::move(singles)) {
  std::size_t longest = 0;
  for (const auto& [word, syllables] : this->phrases) {
    longest = std::max(longest, platform::text::characterCount(word));
  }
  maxPhraseCharCount = static_cast<int>(std::max<std::size_t>(longest, 1));
}

std::map<std::uint32_t, std::vector<std::string>> MandarinPinyinDict::parseSingles(
    std::span<const std::uint8_t> bytes) {
  std::map<std::uint32_t, std::vector<std::string>> singles;
  DictReader reader(bytes);
  while (!reader.atEnd()) {
    if (reader.remaining() < 5) throw LoadError("singles");
    const std::uint32_t codePoint = reader.little(4);
    singles[codePoint] = reader.readings("singles pinyin");
  }
  return singles;
}

std::map<std::string, std::vector<std::string>> MandarinPinyinDict::parsePhrases(
    std::span<const std::uint8_t> bytes) {
  std::map<std::string, std::vector<std::string>> phrases;
  DictReader reader(bytes);
  while (!reader.atEnd()) {
    if (reader.remaining() < 3) throw LoadError("phrases");
    const std::uint32_t keyLength = reader.little(2);
    if (reader.remaining() < std::size_t{keyLength} + 1) throw LoadError("phrases payload");
    std::string word = reader.text(keyLength, "phrases utf8");
    phrases[std::move(word)] = reader.readings("phrases pinyin");
  }
  return phrases;
}

MandarinPinyinDict MandarinPinyinDict::load(const std::filesystem::path& singlesFile,
                                            const std::filesystem::path& phrasesFile) {
  auto singles = parseSingles(readDictFile(singlesFile));
  auto phrases = parsePhrases(readDictFile(phrasesFile));
  return {std::move(phrases), std::move(singles)};
}

namespace {

// The first code point of the text, negative when the text does not start with a whole one.
UChar32 leadingScalar(std::string_view text) {
  if (text.empty()) return -1;
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), 4));
  std::int32_t at = 0;
  UChar32 scalar = 0;
  U8_NEXT(text.data(), at, length, scalar);
  return scalar;
}

}  // namespace

std::uint32_t mandarinFirstScalar(std::string_view text) {
  if (text.empty()) return 0;
  const UChar32 scalar = leadingScalar(text);
  return scalar < 0 ? 0xFFFD : static_cast<std::uint32_t>(scalar);
}

MandarinPinyinIndex::MandarinPinyinIndex(MandarinPinyinDict dict) : dict_(std::move(dict)) {
  phrases_.reserve(dict_.phrases.size());
  for (const auto& [word, readings] : dict_.phrases) {
    phrases_.emplace(word, &readings);
    const UChar32 first = leadingScalar(word);
    auto& longest = first < 0 ? longestMalformedPhraseBytes_
                              : longestPhraseBytes_[static_cast<std::uint32_t>(first)];
    longest = std::max(longest, word.size());
  }
  singles_.reserve(dict_.singles.size());
  for (const auto& [codePoint, readings] : dict_.singles) singles_.emplace(codePoint, &readings);
}

const std::vector<std::string>* MandarinPinyinIndex::phrase(std::string_view word) const {
  const auto found = phrases_.find(word);
  return found == phrases_.end() ? nullptr : found->second;
}

const std::vector<std::string>* MandarinPinyinIndex::single(std::uint32_t codePoint) const {
  const auto found = singles_.find(codePoint);
  return found == singles_.end() ? nullptr : found->second;
}

std::size_t MandarinPinyinIndex::longestPhraseBytes(std::string_view text) const {
  const UChar32 first = leadingScalar(text);
  if (first < 0) return longestMalformedPhraseBytes_;
  const auto found = longestPhraseBytes_.find(static_cast<std::uint32_t>(first));
  return std::max(found == longestPhraseBytes_.end() ? 0 : found->second,
                  longestMalformedPhraseBytes_);
}

}  // namespace corvane
