#include "engine/tts/frontend/japanese_mecab_dictionary.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "engine/tts/frontend/japanese_mecab_test_files.h"
#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace japanese_mecab_dictionary_test {

using namespace japanese_mecab_test_files;
using Entry = JapaneseMecabDictionary::Entry;

std::span<const std::uint8_t> spanOf(const std::string& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// The message of the modelNotLoaded error `check` throws, or "accepted".
template <typename Check>
std::string checkMessage(Check check) {
  try {
    check();
  } catch (const KokoroAneError& error) {
    EXPECT_EQ(error.kind(), KokoroAneErrorKind::modelNotLoaded);
    const std::string prefix = "KokoroAne model '";
    const std::string suffix = "' not loaded. Call initialize() first.";
    const std::string text = error.what();
    EXPECT_EQ(text.substr(0, prefix.size()), prefix);
    return text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
  }
  return "accepted";
}

std::string realFileBytes(const char* name) {
  const std::filesystem::path file = std::filesystem::path(CORVANE_JA_TEST_DICTIONARY) / name;
  std::string bytes(std::filesystem::file_size(file), '\0');
  std::ifstream(file, std::ios::binary)
      .read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

const std::vector<LexiconWord> kSmallWords{
    {"a", 1, 1, 10, "名詞,エー,えー"}, {"ab", 2, 2, 20, "名詞,エービー,えーびー"},
    {"ab", 3, 3, -30, "動詞,*,あぶ"},  {"abc", 1, 2, 5, "記号"},
    {"b", 2, 1, 7, "名詞,ビー,びー"},
};

std::string smallLexicon() { return lexiconBytes(kSmallWords, 4, 4); }

struct SmallFolder {
  platform::testing::TemporaryFolder folder;
  explicit SmallFolder(std::string system = smallLexicon(), std::string unknown = smallLexicon(),
                       std::string matrix = matrixBytes(4, 4, {{{1, 2}, -7}})) {
    writeBytes(folder / "sys.dic", system);
    writeBytes(folder / "unk.dic", unknown);
    writeBytes(folder / "char.bin",
               charTableBytes(
                   {"DEFAULT", "ALPHA"}, charEntry(1, 0, 0, false, false),
                   {{U'a', charEntry(3, 1, 2, true, true)}, {0, charEntry(1, 0, 5, false, true)}}));
    writeBytes(folder / "matrix.bin", matrix);
  }
};

std::string withU32(std::string bytes, std::size_t at, std::uint32_t value) {
  putU32(bytes, at, value);
  return bytes;
}

TEST(JapaneseMecabDictionaryTest, HeaderChecksNameTheFault) {
  const std::string good = smallLexicon();
  const auto size = std::to_string(good.size());
  const std::uint32_t darts = static_cast<std::uint32_t>(good[24] & 0xFF) |
                              static_cast<std::uint32_t>(good[25] & 0xFF) << 8;
  const std::uint32_t tokens = static_cast<std::uint32_t>(good[28] & 0xFF);
  struct Case {
    std::string bytes;
    std::string message;
  };
  const std::vector<Case> cases{
      {good, "accepted"},
      {good.substr(0, 71), "MeCab dictionary sys.dic is truncated"},
      {withU32(good, 4, 101), "MeCab dictionary sys.dic has version 101, expected 102"},
      {withU32(good, 12, 0), "MeCab dictionary sys.dic has an empty section"},
      {withU32(good, 16, 0), "MeCab dictionary sys.dic has an empty section"},
      {withU32(good, 20, 0), "MeCab dictionary sys.dic has an empty section"},
      {withU32(good, 32, 0), "MeCab dictionary sys.dic has an empty section"},
      // The sizes still add up to the file, but the token section is no whole number of records.
      {withU32(withU32(good, 24, darts + 8), 28, tokens - 8),
       "MeCab dictionary sys.dic has an empty section"},
      {withU32(withU32(good, 24, darts - 8), 28, tokens + 8),
       "MeCab dictionary sys.dic has an empty section"},
      {good + "x", "MeCab dictionary sys.dic is " + std::to_string(good.size() + 1) +
                       " bytes, header implies " + size},
      // Two sections grown by 2^31 each: a 32-bit sum wraps onto the real size.
      {withU32(withU32(good, 24, darts + 0x80000000U), 28, tokens + 0x80000000U),
       "MeCab dictionary sys.dic is " + size + " bytes, header implies " +
           std::to_string(good.size() + 0x100000000ULL)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(checkMessage([&] {
                JapaneseMecabDictionary::validateDictionaryHeader(spanOf(c.bytes), "sys.dic");
              }),
              c.message);
  }
}

TEST(JapaneseMecabDictionaryTest, CharTableAndMatrixChecksNameTheFault) {
  const std::string table = charTableBytes({"DEFAULT", "SPACE"}, 0, {});
  const std::string matrix = matrixBytes(3, 2, {});
  struct Case {
    bool isMatrix;
    std::string bytes;
    std::string message;
  };
  const std::vector<Case> cases{
      {false, table, "accepted"},
      {false, "abc", "MeCab char.bin is truncated"},
      {false, withU32(table, 0, 0), "MeCab char.bin is 262208 bytes with 0 categories"},
      {false, withU32(table, 0, 3), "MeCab char.bin is 262208 bytes with 3 categories"},
      {false, table + "x", "MeCab char.bin is 262209 bytes with 2 categories"},
      // 32 × (2^27 + 2) wraps to 64 in 32 bits: the size would seem to fit two categories.
      {false, withU32(table, 0, (1U << 27) + 2),
       "MeCab char.bin is 262208 bytes with 134217730 categories"},
      {true, matrix, "accepted"},
      {true, "abc", "MeCab matrix.bin is truncated"},
      {true, matrixBytes(0, 0, {}), "MeCab matrix.bin is 4 bytes for 0\u00D70 contexts"},
      {true, matrix + "xy", "MeCab matrix.bin is 18 bytes for 3\u00D72 contexts"},
      // 2 × 32769 × 65535 is 2^32 + 65534: a 32-bit product matches a 65,538-byte file.
      {true, withU32(std::string(65'538, '\0'), 0, 32769U | 65535U << 16),
       "MeCab matrix.bin is 65538 bytes for 32769\u00D765535 contexts"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(checkMessage([&] {
                if (c.isMatrix) {
                  JapaneseMecabDictionary::validateMatrix(spanOf(c.bytes));
                } else {
                  JapaneseMecabDictionary::validateCharTable(spanOf(c.bytes));
                }
              }),
              c.message)
        << c.message;
  }
}

TEST(JapaneseMecabDictionaryTest, ValidatesEachAssetByItsName) {
  const SmallFolder small;
  const auto& folder = small.folder;
  writeBytes(folder / "ja_words.txt", "");
  writeBytes(folder / "short.dic", "abc");
  struct Case {
    std::string name;
    std::filesystem::path file;
    std::string message;
  };
  const std::vector<Case> cases{
      {"sys.dic", folder / "sys.dic", "accepted"},
      {"unk.dic", folder / "short.dic", "MeCab dictionary unk.dic is truncated"},
      {"char.bin", folder / "char.bin", "accepted"},
      {"char.bin", folder / "matrix.bin", "MeCab char.bin is 36 bytes with 262148 categories"},
      {"matrix.bin", folder / "char.bin", "MeCab matrix.bin is 262208 bytes for 2\u00D70 contexts"},
      {"ja_words.txt", folder / "ja_words.txt", "Japanese G2P asset ja_words.txt is empty"},
      {"ja_words.txt", folder / "short.dic", "accepted"},
      // A file the system cannot map, read whole instead.
      {"ja_words.txt", "/proc/self/status", "accepted"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(checkMessage([&] { JapaneseMecabDictionary::validateAsset(c.name, c.file); }),
              c.message)
        << c.name << " " << c.file;
  }
  EXPECT_THROW(JapaneseMecabDictionary::validateAsset("sys.dic", folder / "missing.dic"),
               std::filesystem::filesystem_error);
}

TEST(JapaneseMecabDictionaryTest, BuildingChecksEveryFileAndTheContexts) {
  struct Case {
    std::string system;
    std::string unknown;
    std::string matrix;
    std::string message;
  };
  const std::vector<Case> cases{
      {smallLexicon(), smallLexicon(), matrixBytes(4, 4, {}), "accepted"},
      {lexiconBytes(kSmallWords, 5, 4), smallLexicon(), matrixBytes(4, 4, {}),
       "MeCab dictionary contexts 5\u00D74 do not match matrix.bin 4\u00D74"},
      {smallLexicon(), lexiconBytes(kSmallWords, 4, 6), matrixBytes(4, 4, {}),
       "MeCab dictionary contexts 4\u00D76 do not match matrix.bin 4\u00D74"},
      {lexiconBytes(kSmallWords, 5, 4), lexiconBytes(kSmallWords, 4, 6), matrixBytes(4, 4, {}),
       "MeCab dictionary contexts 5\u00D74 do not match matrix.bin 4\u00D74"},
      {smallLexicon(), smallLexicon().substr(0, 40), matrixBytes(4, 4, {}),
       "MeCab dictionary unk.dic is truncated"},
      {smallLexicon(), smallLexicon(), "ab", "MeCab matrix.bin is truncated"},
  };
  for (const auto& c : cases) {
    const SmallFolder small(c.system, c.unknown, c.matrix);
    EXPECT_EQ(checkMessage([&] { JapaneseMecabDictionary dictionary(small.folder.path()); }),
              c.message);
  }
  const SmallFolder small;
  std::filesystem::remove(small.folder / "char.bin");
  EXPECT_THROW(JapaneseMecabDictionary dictionary(small.folder.path()),
               std::filesystem::filesystem_error);
}

TEST(JapaneseMecabDictionaryTest, LookupFindsEveryPrefixShortestFirst) {
  const SmallFolder small;
  const JapaneseMecabDictionary dictionary(small.folder.path());
  const auto& lexicon = dictionary.system();
  const std::string text = "xabcd";
  const auto entries = lexicon.lookup(text, text.size(), 1);
  const std::vector<Entry> expected{
      {1, 1, 1, 10, 0},
      {2, 2, 2, 20, 24},
      {2, 3, 3, -30, 58},
      {3, 1, 2, 5, 74},
  };
  ASSERT_EQ(entries.size(), expected.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].byteLength, expected[i].byteLength);
    EXPECT_EQ(entries[i].leftID, expected[i].leftID);
    EXPECT_EQ(entries[i].rightID, expected[i].rightID);
    EXPECT_EQ(entries[i].cost, expected[i].cost);
  }
  EXPECT_EQ(lexicon.lookup(text, 2, 1).size(), 1U);
  EXPECT_TRUE(lexicon.lookup(text, text.size(), 0).empty());
  EXPECT_TRUE(lexicon.lookup(text, 1, 2).empty());
  EXPECT_TRUE(lexicon.lookup(text, 9, 1).empty());
  EXPECT_EQ(lexicon.exactLookup("ab").size(), 2U);
  EXPECT_TRUE(lexicon.exactLookup("abcd").empty());
  EXPECT_TRUE(lexicon.exactLookup("").empty());

  using Features = JapaneseMecabDictionary::Features;
  EXPECT_EQ(lexicon.features(entries[0].featureOffset), (Features{"名詞", "エー", "えー"}));
  EXPECT_EQ(lexicon.features(entries[2].featureOffset), (Features{"動詞", "", "あぶ"}));
  EXPECT_EQ(lexicon.features(entries[3].featureOffset), (Features{"記号", "", ""}));
  EXPECT_EQ(lexicon.features(100'000), (Features{"", "", ""}));
  EXPECT_EQ(lexicon.features(-1), (Features{"", "", ""}));
}

TEST(JapaneseMecabDictionaryTest, FeaturesStopAtTheSectionAndReplaceBadBytes) {
  platform::testing::TemporaryFolder folder;
  // A feature string without its closing NUL ends with the section; a bad byte reads as U+FFFD.
  std::string bytes = lexiconBytes({{"a", 0, 0, 0, "x,\xFF*,*"}}, 1, 1);
  bytes.pop_back();
  putU32(bytes, 32, static_cast<std::uint32_t>(6));
  writeBytes(folder / "sys.dic", bytes);
  const JapaneseMecabDictionary::Lexicon lexicon(folder / "sys.dic");
  EXPECT_EQ(lexicon.features(0), (JapaneseMecabDictionary::Features{"x", "\uFFFD*", ""}));
}

// Trie values and bases written by hand into a one-key lexicon "a".
TEST(JapaneseMecabDictionaryTest, CraftedTrieValuesNeverReadOutsideTheFile) {
  const std::string good = lexiconBytes({{"a", 0, 0, 0, "x"}, {"a", 0, 0, 1, "y"}}, 1, 1);
  // Root base 1: "a" leads to unit 99, whose base 2 is the terminal slot.
  const std::size_t terminal = 72 + 8 * 2;
  struct Case {
    std::size_t at;
    std::uint32_t value;
    std::size_t entries;
  };
  const std::vector<Case> cases{
      {terminal, static_cast<std::uint32_t>(-(0 << 8 | 2) - 1), 2},
      {terminal, static_cast<std::uint32_t>(-(0 << 8 | 0) - 1), 0},  // count 0
      {terminal, static_cast<std::uint32_t>(-(1 << 8 | 3) - 1), 1},  // two records past the end
      {terminal, 0x80000000U, 0},                                    // -base - 1 overflows i32
      {72, 0x7FFFFFFFU, 0},                                          // b + c + 1 overflows i32
      {72 + 8 * 99, 0x7FFFFFFFU, 0},
      {72 + 8 * 99 + 4, 0xFFFFFFFFU, 0},
  };
  platform::testing::TemporaryFolder folder;
  for (const auto& c : cases) {
    writeBytes(folder / "sys.dic", withU32(good, c.at, c.value));
    const JapaneseMecabDictionary::Lexicon lexicon(folder / "sys.dic");
    EXPECT_EQ(lexicon.lookup("ab", 2, 0).size(), c.entries) << c.at << " " << c.value;
  }
}

// Random bytes written over the trie, the records and the features of a real compiled lexicon:
// whatever the content, queries stay inside the file (the sanitize preset checks the reads).
TEST(JapaneseMecabDictionaryTest, MutatedLexiconsAreReadWithinBounds) {
  const std::string original = realFileBytes("unk.dic");
  const std::vector<std::string> keys{"DEFAULT",  "KANJI", "HIRAGANA",
                                      "KATAKANA", "ALPHA", "\xE6\x97\xA5\xE6\x9C\xAC"};
  std::mt19937 random(20261217);
  platform::testing::TemporaryFolder folder;
  for (int round = 0; round < 300; ++round) {
    std::string bytes = original;
    const int flips = 1 + static_cast<int>(random() % 16);
    for (int i = 0; i < flips; ++i) {
      const std::size_t at = 72 + random() % (bytes.size() - 72);
      bytes[at] = static_cast<char>(random() & 0xFF);
    }
    writeBytes(folder / "unk.dic", bytes);
    const JapaneseMecabDictionary::Lexicon lexicon(folder / "unk.dic");
    for (const auto& key : keys) {
      for (const auto& entry : lexicon.exactLookup(key)) {
        lexicon.features(entry.featureOffset);
      }
      lexicon.lookup(key, key.size(), 0);
    }
  }
}

TEST(JapaneseMecabDictionaryTest, CutRealFilesNameTheirFault) {
  const std::string unknown = realFileBytes("unk.dic");
  const std::string table = realFileBytes("char.bin");
  const std::string matrix = realFileBytes("matrix.bin");
  const auto u16At = [&](std::size_t at) {
    return std::to_string(static_cast<unsigned char>(matrix[at]) |
                          static_cast<unsigned char>(matrix[at + 1]) << 8);
  };
  const std::string categories = std::to_string((table.size() - 262'144) / 32);
  struct Case {
    std::string name;
    std::size_t keep;
    std::string message;
  };
  const std::vector<Case> cases{
      {"unk.dic", 71, "MeCab dictionary unk.dic is truncated"},
      {"unk.dic", 1000,
       "MeCab dictionary unk.dic is 1000 bytes, header implies " + std::to_string(unknown.size())},
      {"char.bin", 3, "MeCab char.bin is truncated"},
      {"char.bin", 1000, "MeCab char.bin is 1000 bytes with " + categories + " categories"},
      {"matrix.bin", 3, "MeCab matrix.bin is truncated"},
      {"matrix.bin", 1000,
       "MeCab matrix.bin is 1000 bytes for " + u16At(0) + "\u00D7" + u16At(2) + " contexts"},
      {"ja_words.txt", 0, "Japanese G2P asset ja_words.txt is empty"},
  };
  platform::testing::TemporaryFolder folder;
  for (const auto& c : cases) {
    const std::string& whole = c.name == "unk.dic"    ? unknown
                               : c.name == "char.bin" ? table
                                                      : matrix;
    writeBytes(folder / "cut", whole.substr(0, c.keep));
    EXPECT_EQ(checkMessage([&] { JapaneseMecabDictionary::validateAsset(c.name, folder / "cut"); }),
              c.message);
  }
}

TEST(JapaneseMecabDictionaryTest, CharInfoAndConnectionCosts) {
  const SmallFolder small;
  const JapaneseMecabDictionary dictionary(small.folder.path());
  EXPECT_EQ(dictionary.categoryNames(), (std::vector<std::string>{"DEFAULT", "ALPHA"}));
  EXPECT_EQ(dictionary.charInfo(U'a'), (CharInfo{3, 1, 2, true, true}));
  EXPECT_EQ(dictionary.charInfo(U'z'), (CharInfo{1, 0, 0, false, false}));
  const CharInfo nul{1, 0, 5, false, true};
  for (const char32_t c : {U'\0', U'\uFFFF', U'\U0001F600', U'\U0010FFFF'}) {
    EXPECT_EQ(dictionary.charInfo(c), nul) << static_cast<std::uint32_t>(c);
  }
  // (right, left, cost): ids outside the matrix cost nothing, a whole column as one cell.
  const std::vector<std::array<std::int64_t, 3>> costs{{1, 2, -7}, {2, 1, 0},  {4, 2, 0},
                                                       {1, 4, 0},  {-1, 2, 0}, {1, -1, 0}};
  for (const auto& [right, left, cost] : costs) {
    EXPECT_EQ(dictionary.connectionCost(right, left), cost) << right << " " << left;
    EXPECT_EQ(dictionary.connectionColumn(left).cost(right), cost) << right << " " << left;
  }
}

TEST(JapaneseMecabDictionaryTest, UnknownWordsAreFoundByCategory) {
  const SmallFolder small(smallLexicon(), lexiconBytes({{"ALPHA", 1, 1, 500, "名詞,*,*"},
                                                        {"DEFAULT", 2, 2, 100, "記号,*,*"},
                                                        {"DEFAULT", 3, 3, 50, "記号,*,*"}},
                                                       4, 4));
  const JapaneseMecabDictionary dictionary(small.folder.path());
  // A category past the list reads "DEFAULT".
  const std::vector<std::pair<std::uint32_t, std::vector<int>>> cases{
      {0, {100, 50}}, {1, {500}}, {2, {100, 50}}, {99, {100, 50}}};
  for (const auto& [category, costs] : cases) {
    std::vector<int> found;
    for (const auto& entry : dictionary.unknownEntries(category)) found.push_back(entry.cost);
    EXPECT_EQ(found, costs) << category;
  }
}

TEST(JapaneseMecabDictionaryTest, ReadsRealCompiledDictionaries) {
  std::vector<std::filesystem::path> folders{CORVANE_JA_TEST_DICTIONARY};
  if (std::filesystem::exists("/var/lib/mecab/dic/ipadic-utf8/sys.dic")) {
    folders.emplace_back("/var/lib/mecab/dic/ipadic-utf8");
  }
  for (const auto& folder : folders) {
    const JapaneseMecabDictionary dictionary(folder);
    const std::string text = "東京都";
    const auto entries = dictionary.system().lookup(text, text.size(), 0);
    ASSERT_FALSE(entries.empty()) << folder;
    EXPECT_EQ(entries.front().byteLength, 3);
    EXPECT_EQ(entries.back().byteLength, 6);
    EXPECT_FALSE(dictionary.unknown().exactLookup("KANJI").empty());
    EXPECT_EQ(dictionary.categoryNames().front(), "DEFAULT");
    for (const char* name : {"sys.dic", "unk.dic", "char.bin", "matrix.bin"}) {
      EXPECT_NO_THROW(JapaneseMecabDictionary::validateAsset(name, folder / name));
    }
  }
  const JapaneseMecabDictionary dictionary(CORVANE_JA_TEST_DICTIONARY);
  const std::string tokyo = "東京";
  const auto entries = dictionary.system().exactLookup(tokyo);
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(dictionary.system().features(entries.front().featureOffset),
            (JapaneseMecabDictionary::Features{"名詞", "トーキョー", "トウキョウ"}));
}

}  // namespace japanese_mecab_dictionary_test
}  // namespace corvane
