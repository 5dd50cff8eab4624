#include "engine/tts/frontend/japanese_mecab_dictionary.h"

#include <algorithm>

#include "engine/tts/frontend/mecab_file_image.h"
#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "platform/text/number_text.h"
#include "platform/text/utf8.h"

namespace corvane {
namespace {

constexpr std::size_t kMecabHeaderSize = 72;
constexpr std::uint32_t kMecabVersion = 102;
constexpr std::size_t kMecabDartsUnitSize = 8;
constexpr std::size_t kMecabTokenSize = 16;
constexpr std::size_t kMecabCategoryNameSize = 32;
constexpr std::uint64_t kMecabCharMapBytes = 4 + 4 * 65'535;

// Little-endian fields read in place; the files are little-endian whatever the host.
std::uint32_t mecabU32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::uint16_t mecabU16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

[[noreturn]] void failMecabCheck(const std::string& message) {
  throw KokoroAneError::modelNotLoaded(message);
}

std::string mecabNumber(std::uint64_t value) { return platform::text::integerText(value); }

std::string mecabFileName(const std::filesystem::path& file) { return file.filename().string(); }

}  // namespace

void JapaneseMecabDictionary::validateDictionaryHeader(std::span<const std::uint8_t> bytes,
                                                       const std::string& displayName) {
  const std::string prefix = "MeCab dictionary " + displayName;
  if (bytes.size() < kMecabHeaderSize) failMecabCheck(prefix + " is truncated");
  const std::uint32_t version = mecabU32(bytes, 4);
  if (version != kMecabVersion) {
    failMecabCheck(prefix + " has version " + mecabNumber(version) + ", expected 102");
  }
  const std::uint32_t lexiconSize = mecabU32(bytes, 12);
  const std::uint32_t leftCount = mecabU32(bytes, 16);
  const std::uint32_t rightCount = mecabU32(bytes, 20);
  const std::uint64_t darts = mecabU32(bytes, 24);
  const std::uint64_t tokens = mecabU32(bytes, 28);
  const std::uint64_t features = mecabU32(bytes, 32);
  if (lexiconSize == 0 || leftCount == 0 || rightCount == 0 || darts == 0 || tokens == 0 ||
      features == 0 || darts % kMecabDartsUnitSize != 0 || tokens % kMecabTokenSize != 0) {
    failMecabCheck(prefix + " has an empty section");
  }
  // In 64 bits: three u32 sizes near 2^32 would wrap a 32-bit sum onto the real file size.
  const std::uint64_t implied = kMecabHeaderSize + darts + tokens + features;
  if (implied != bytes.size()) {
    failMecabCheck(prefix + " is " + mecabNumber(bytes.size()) + " bytes, header implies " +
                   mecabNumber(implied));
  }
}

void JapaneseMecabDictionary::validateCharTable(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4) failMecabCheck("MeCab char.bin is truncated");
  const std::uint64_t count = mecabU32(bytes, 0);
  if (count == 0 || kMecabCategoryNameSize * count + kMecabCharMapBytes != bytes.size()) {
    failMecabCheck("MeCab char.bin is " + mecabNumber(bytes.size()) + " bytes with " +
                   mecabNumber(count) + " categories");
  }
}

void JapaneseMecabDictionary::validateMatrix(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4) failMecabCheck("MeCab matrix.bin is truncated");
  const std::uint64_t left = mecabU16(bytes, 0);
  const std::uint64_t right = mecabU16(bytes, 2);
  if (left == 0 || right == 0 || 4 + 2 * left * right != bytes.size()) {
    failMecabCheck("MeCab matrix.bin is " + mecabNumber(bytes.size()) + " bytes for " +
                   mecabNumber(left) + "\u00D7" + mecabNumber(right) + " contexts");
  }
}

void JapaneseMecabDictionary::validateAsset(std::string_view fileName,
                                            const std::filesystem::path& file) {
  const auto image = MecabFileImage::open(file);
  if (fileName == "sys.dic" || fileName == "unk.dic") {
    validateDictionaryHeader(image->bytes(), std::string(fileName));
  } else if (fileName == "char.bin") {
    validateCharTable(image->bytes());
  } else if (fileName == "matrix.bin") {
    validateMatrix(image->bytes());
  } else if (image->bytes().empty()) {
    failMecabCheck("Japanese G2P asset " + std::string(fileName) + " is empty");
  }
}

JapaneseMecabDictionary::Lexicon::Lexicon(const std::filesystem::path& file)
    : image_(MecabFileImage::open(file)), data_(image_->bytes()) {
  validateDictionaryHeader(data_, mecabFileName(file));
  leftSize_ = mecabU32(data_, 16);
  rightSize_ = mecabU32(data_, 20);
  const std::size_t darts = mecabU32(data_, 24);
  const std::size_t tokens = mecabU32(data_, 28);
  dartsOffset_ = kMecabHeaderSize;
  dartsUnits_ = darts / kMecabDartsUnitSize;
  tokensOffset_ = kMecabHeaderSize + darts;
  tokenCount_ = tokens / kMecabTokenSize;
  featuresOffset_ = tokensOffset_ + tokens;
  featuresLength_ = mecabU32(data_, 32);
}

void JapaneseMecabDictionary::Lexicon::lookup(std::string_view text, std::size_t end,
                                              std::size_t start,
                                              std::vector<Entry>& entries) const {
  if (dartsUnits_ == 0 || end > text.size() || start > end) return;
  // Positions and bases in 64 bits: a crafted base near the i32 limits must not wrap into the
  // array's range.
  const auto units = static_cast<std::int64_t>(dartsUnits_);
  const auto base = [&](std::int64_t unit) {
    return static_cast<std::int32_t>(mecabU32(data_, dartsOffset_ + 8 * unit));
  };
  const auto check = [&](std::int64_t unit) {
    return static_cast<std::int64_t>(mecabU32(data_, dartsOffset_ + 8 * unit + 4));
  };
  std::int64_t b = base(0);
  for (std::size_t i = start;; ++i) {
    if (b >= 0 && b < units && check(b) == b) {
      const std::int64_t terminalBase = base(b);
      if (terminalBase < 0) {
        const std::int64_t value = -terminalBase - 1;
        const std::int64_t first = value >> 8;
        const std::int64_t count = value & 0xFF;
        for (std::int64_t t = first; t < first + count; ++t) {
          if (t >= static_cast<std::int64_t>(tokenCount_)) continue;
          const std::size_t record = tokensOffset_ + kMecabTokenSize * static_cast<std::size_t>(t);
          entries.push_back(Entry{static_cast<std::int64_t>(i - start), mecabU16(data_, record),
                                  mecabU16(data_, record + 2),
                                  static_cast<std::int16_t>(mecabU16(data_, record + 6)),
                                  mecabU32(data_, record + 8)});
        }
      }
    }
    if (i == end) return;
    const std::int64_t p = b + static_cast<std::uint8_t>(text[i]) + 1;
    if (b < 0 || p >= units || check(p) != b) return;
    b = base(p);
  }
}

std::vector<JapaneseMecabDictionary::Entry> JapaneseMecabDictionary::Lexicon::lookup(
    std::string_view text, std::size_t end, std::size_t start) const {
  std::vector<Entry> entries;
  lookup(text, end, start, entries);
  return entries;
}

std::vector<JapaneseMecabDictionary::Entry> JapaneseMecabDictionary::Lexicon::exactLookup(
    std::string_view key) const {
  std::vector<Entry> entries = lookup(key, key.size(), 0);
  std::erase_if(entries, [&](const Entry& entry) {
    return entry.byteLength != static_cast<std::int64_t>(key.size());
  });
  return entries;
}

JapaneseMecabDictionary::Features JapaneseMecabDictionary::Lexicon::features(
    std::int64_t featureOffset) const {
  Features fields;
  if (featureOffset < 0 || static_cast<std::uint64_t>(featureOffset) >= featuresLength_) {
    return fields;
  }
  const auto section = data_.subspan(featuresOffset_, featuresLength_);
  std::size_t stop = static_cast<std::size_t>(featureOffset);
  while (stop < section.size() && section[stop] != 0) ++stop;
  // Split before the bytes are made well-formed: a comma is never part of a bad sequence, so
  // each field comes out as it would from the whole string.
  const std::string_view text(reinterpret_cast<const char*>(section.data()) + featureOffset,
                              stop - static_cast<std::size_t>(featureOffset));
  std::size_t from = 0;
  for (std::size_t field = 0; field < fields.size(); ++field) {
    const std::size_t comma = text.find(',', from);
    fields[field] = platform::text::utf8Lossy(text.substr(from, comma - from));
    if (fields[field] == "*") fields[field].clear();
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  return fields;
}

JapaneseMecabDictionary::JapaneseMecabDictionary(const std::filesystem::path& folder)
    : system_(folder / "sys.dic"), unknown_(folder / "unk.dic") {
  charImage_ = MecabFileImage::open(folder / "char.bin");
  charData_ = charImage_->bytes();
  validateCharTable(charData_);
  const std::size_t categoryCount = mecabU32(charData_, 0);
  categoryNames_.reserve(categoryCount);
  for (std::size_t k = 0; k < categoryCount; ++k) {
    const auto field = charData_.subspan(4 + kMecabCategoryNameSize * k, kMecabCategoryNameSize);
    std::size_t length = 0;
    while (length < field.size() && field[length] != 0) ++length;
    categoryNames_.push_back(platform::text::utf8Lossy(
        std::string_view(reinterpret_cast<const char*>(field.data()), length)));
  }
  charMapOffset_ = 4 + kMecabCategoryNameSize * categoryCount;

  matrixImage_ = MecabFileImage::open(folder / "matrix.bin");
  matrix_ = matrixImage_->bytes();
  validateMatrix(matrix_);
  leftSize_ = mecabU16(matrix_, 0);
  rightSize_ = mecabU16(matrix_, 2);

  for (const Lexicon* lexicon : {&system_, &unknown_}) {
    if (lexicon->leftSize() != leftSize_ || lexicon->rightSize() != rightSize_) {
      failMecabCheck("MeCab dictionary contexts " + mecabNumber(lexicon->leftSize()) + "\u00D7" +
                     mecabNumber(lexicon->rightSize()) + " do not match matrix.bin " +
                     mecabNumber(leftSize_) + "\u00D7" + mecabNumber(rightSize_));
    }
  }

  unknownEntries_.reserve(categoryNames_.size() + 1);
  for (const std::string& name : categoryNames_)
    unknownEntries_.push_back(unknown_.exactLookup(name));
  unknownEntries_.push_back(unknown_.exactLookup("DEFAULT"));
}

const std::vector<JapaneseMecabDictionary::Entry>& JapaneseMecabDictionary::unknownEntries(
    std::uint32_t category) const {
  return unknownEntries_[std::min<std::size_t>(category, categoryNames_.size())];
}

CharInfo JapaneseMecabDictionary::charInfo(char32_t codePoint) const {
  const std::size_t index = codePoint < 0xFFFF ? codePoint : 0;
  const std::uint32_t packed = mecabU32(charData_, charMapOffset_ + 4 * index);
  return CharInfo{packed & 0x3FFFF, (packed >> 18) & 0xFF, (packed >> 26) & 0xF,
                  ((packed >> 30) & 1) != 0, ((packed >> 31) & 1) != 0};
}

}  // namespace corvane
