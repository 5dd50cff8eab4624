#include "engine/tts/frontend/mandarin_pinyin_dict.h"

#include <algorithm>
#include <system_error>

#include "platform/files/read_file.h"
#include "platform/text/characters.h"
#include "platform/text/utf8_lossy.h"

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

}  // namespace corvane
