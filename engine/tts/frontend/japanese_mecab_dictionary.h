#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class MecabFileImage;

// What the character table says of one code point.
struct CharInfo {
  std::uint32_t categories = 0;  // bit k: the code point belongs to category k
  std::uint32_t defaultCategory = 0;
  std::uint32_t length = 0;  // how many unknown-word lengths to propose
  bool group = false;        // propose the whole run of the category as one word
  bool invoke = false;       // propose unknown words even where the dictionary has words

  bool operator==(const CharInfo&) const = default;
};

// A compiled MeCab dictionary ("sys.dic", "unk.dic", "char.bin", "matrix.bin" in one folder),
// checked whole when opened and then read in place. Immutable; any number of threads may query
// one instance. Every malformed file throws KokoroAneError(modelNotLoaded) naming the fault; a
// file that cannot be read throws std::filesystem::filesystem_error.
class JapaneseMecabDictionary {
 public:
  struct Entry {
    std::int64_t byteLength = 0;
    int leftID = 0;
    int rightID = 0;
    int cost = 0;
    std::uint32_t featureOffset = 0;

    bool operator==(const Entry&) const = default;
  };

  // Fields 0, 1 and 2 of an entry's feature string: part of speech, pronunciation, reading.
  using Features = std::array<std::string, 3>;

  // One lexicon file ("sys.dic" or "unk.dic"): a double-array trie over the words' bytes, the
  // token records it points at and their feature strings.
  class Lexicon {
   public:
    explicit Lexicon(const std::filesystem::path& file);

    // Every entry whose key is a prefix of text[start, end): shorter keys first, and within a key
    // its token records in file order. The overload appends to `entries`, for callers that keep
    // one buffer across positions.
    std::vector<Entry> lookup(std::string_view text, std::size_t end, std::size_t start) const;
    void lookup(std::string_view text, std::size_t end, std::size_t start,
                std::vector<Entry>& entries) const;
    std::vector<Entry> exactLookup(std::string_view key) const;
    Features features(std::int64_t featureOffset) const;

    std::uint32_t leftSize() const { return leftSize_; }
    std::uint32_t rightSize() const { return rightSize_; }
    std::size_t tokenCount() const { return tokenCount_; }

   private:
    std::shared_ptr<const MecabFileImage> image_;
    std::span<const std::uint8_t> data_;
    std::size_t dartsOffset_ = 0;
    std::size_t dartsUnits_ = 0;
    std::size_t tokensOffset_ = 0;
    std::size_t tokenCount_ = 0;
    std::size_t featuresOffset_ = 0;
    std::size_t featuresLength_ = 0;
    std::uint32_t leftSize_ = 0;
    std::uint32_t rightSize_ = 0;
  };

  explicit JapaneseMecabDictionary(const std::filesystem::path& folder);

  const Lexicon& system() const { return system_; }
  const Lexicon& unknown() const { return unknown_; }
  const std::vector<std::string>& categoryNames() const { return categoryNames_; }
  // The unknown-word entries of a category, looked up by its name once at opening; a category
  // the names do not list has those of "DEFAULT".
  const std::vector<Entry>& unknownEntries(std::uint32_t category) const;
  std::uint32_t leftSize() const { return leftSize_; }
  std::uint32_t rightSize() const { return rightSize_; }

  // U+FFFF and every code point above the Basic Multilingual Plane read the entry of U+0000:
  // the table has no room for them.
  CharInfo charInfo(char32_t codePoint) const;
  // The cost of joining a node of right context `rightID` to a following node of left context
  // `leftID`; ids outside the matrix cost nothing.
  // Inline: the lattice search asks it for every pair of neighbouring nodes.
  int connectionCost(std::int64_t rightID, std::int64_t leftID) const {
    return connectionColumn(leftID).cost(rightID);
  }

  // The costs of joining any right context to a following node of one left context: a column of
  // the matrix, for a search that joins one node to many before it.
  class ConnectionColumn {
   public:
    ConnectionColumn() = default;
    ConnectionColumn(const std::uint8_t* cells, std::uint32_t size) : cells_(cells), size_(size) {}
    int cost(std::int64_t rightID) const {
      // An id outside the matrix leaves the size 0, so one comparison covers both.
      if (static_cast<std::uint64_t>(rightID) >= size_) return 0;
      const std::uint8_t* cell = cells_ + 2 * rightID;
      return static_cast<std::int16_t>(static_cast<std::uint16_t>(cell[0] | cell[1] << 8));
    }

   private:
    const std::uint8_t* cells_ = nullptr;
    std::uint32_t size_ = 0;
  };
  ConnectionColumn connectionColumn(std::int64_t leftID) const {
    if (leftID < 0 || leftID >= rightSize_) return {};
    return {matrix_.data() + 4 + 2 * std::int64_t{leftSize_} * leftID, leftSize_};
  }

  // Accepts or rejects one file of the Japanese asset folder by its name, before the dictionary
  // is built from it.
  static void validateAsset(std::string_view fileName, const std::filesystem::path& file);
  static void validateDictionaryHeader(std::span<const std::uint8_t> bytes,
                                       const std::string& displayName);
  static void validateCharTable(std::span<const std::uint8_t> bytes);
  static void validateMatrix(std::span<const std::uint8_t> bytes);

 private:
  Lexicon system_;
  Lexicon unknown_;
  std::shared_ptr<const MecabFileImage> charImage_;
  std::span<const std::uint8_t> charData_;
  std::vector<std::string> categoryNames_;
  std::vector<std::vector<Entry>> unknownEntries_;
  std::size_t charMapOffset_ = 0;
  std::shared_ptr<const MecabFileImage> matrixImage_;
  std::span<const std::uint8_t> matrix_;
  std::uint32_t leftSize_ = 0;
  std::uint32_t rightSize_ = 0;
};

}  // namespace corvane
