#include "engine/tts/frontend/sentence_piece_tokenizer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace corvane {
namespace sentence_piece_tokenizer_test {

using SentencePieceProto::ParseError;

// Model files written field by field in the wire format, as a trainer would.
std::string varint(std::uint64_t value) {
  std::string bytes;
  while (value >= 0x80) {
    bytes += static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  bytes += static_cast<char>(value);
  return bytes;
}

std::string lengthDelimitedField(int field, const std::string& payload) {
  return varint(static_cast<std::uint64_t>(field) << 3 | 2) + varint(payload.size()) + payload;
}

std::string pieceMessage(const std::string& text, float score) {
  const auto bits = std::bit_cast<std::uint32_t>(score);
  std::string scoreBytes = varint(2 << 3 | 5);
  for (int shift = 0; shift < 32; shift += 8) scoreBytes += static_cast<char>(bits >> shift);
  return lengthDelimitedField(1, text) + scoreBytes;
}

struct TestPiece {
  std::string text;
  float score;
};

std::string modelFile(const std::vector<TestPiece>& pieces, bool withBytePieces = false) {
  std::string file;
  for (const TestPiece& piece : pieces)
    file += lengthDelimitedField(1, pieceMessage(piece.text, piece.score));
  if (withBytePieces) {
    for (int byte = 0; byte < 256; ++byte) {
      char name[8];
      std::snprintf(name, sizeof name, "<0x%02X>", byte);
      file += lengthDelimitedField(1, pieceMessage(name, 0));
    }
  }
  return file;
}

const std::string mark = "\xE2\x96\x81";

ParseError::Kind parseFailure(const std::string& file) {
  try {
    SentencePieceTokenizer tokenizer(file);
  } catch (const ParseError& error) {
    return error.kind();
  }
  ADD_FAILURE() << "the file was accepted";
  return ParseError::Kind::invalidData;
}

TEST(SentencePieceTokenizerTest, SpacesBecomeBoundaryMarksWithOneInFront) {
  // 0: the mark, 1: two marks, 2: "a", 3: "b", 4: mark + "a"
  const SentencePieceTokenizer tokenizer(
      modelFile({{mark, -1}, {mark + mark, -1}, {"a", -1}, {"b", -1}, {mark + "a", -1}}));
  const struct {
    std::string text;
    std::vector<int> ids;
  } cases[] = {
      {"", {}},
      {" ", {1}},
      {"a", {4}},
      {" a", {0, 4}},  // ties with two marks and "a": the longer last piece wins
      {"a  b", {4, 1, 3}},
      {"ab", {4, 3}},
  };
  for (const auto& encoding : cases) {
    EXPECT_EQ(tokenizer.encodeText(encoding.text), encoding.ids) << encoding.text;
  }
  EXPECT_EQ(tokenizer.encode(""), std::vector<int>{});
  EXPECT_EQ(tokenizer.maxPieceLength(), 2);
}

TEST(SentencePieceTokenizerTest, HighestTotalScoreWinsAndTiesKeepTheLongestLastPiece) {
  const SentencePieceTokenizer tokenizer(
      modelFile({{"a", -1}, {"b", -1}, {"ab", -3}, {"abc", -2.5f}, {"c", -0.5f}, {"bc", -1.5f}}));
  EXPECT_EQ(tokenizer.encode("ab"), (std::vector<int>{0, 1}));  // -2 beats -3
  EXPECT_EQ(tokenizer.encode("abc"), std::vector<int>{3});      // ties at -2.5: the longest wins
  EXPECT_EQ(tokenizer.encode("cab"), (std::vector<int>{4, 0, 1}));
}

TEST(SentencePieceTokenizerTest, MissingCharactersFallBackToTheirBytesOrVanish) {
  const std::string eAcute = "\xC3\xA9";
  const SentencePieceTokenizer withBytes(modelFile({{"a", -1}, {"b", -1}}, true));
  const std::vector<int> fallback = withBytes.byteFallbackIds(U'\u00E9');
  ASSERT_EQ(fallback.size(), 2u);
  EXPECT_EQ(withBytes.pieces()[static_cast<std::size_t>(fallback[0])].piece, "<0xC3>");
  EXPECT_EQ(withBytes.pieces()[static_cast<std::size_t>(fallback[1])].piece, "<0xA9>");
  EXPECT_EQ(withBytes.encode("a" + eAcute + "b"),
            (std::vector<int>{0, fallback[0], fallback[1], 1}));
  EXPECT_EQ(withBytes.byteId(0x0A), 2 + 0x0A);

  const SentencePieceTokenizer withoutBytes(modelFile({{"a", -1}, {"b", -1}}));
  EXPECT_EQ(withoutBytes.encode("a" + eAcute + "b"), (std::vector<int>{0, 1}));
  EXPECT_EQ(withoutBytes.byteFallbackIds(U'\u00E9'), std::vector<int>{});

  const SentencePieceTokenizer empty(modelFile({}));
  EXPECT_EQ(empty.maxPieceLength(), 0);
  EXPECT_EQ(empty.unknownScore(), -10);
  EXPECT_EQ(empty.encodeText("hello"), std::vector<int>{});
}

TEST(SentencePieceTokenizerTest, ASingleScalarPieceIsUsedHoweverLowItsScore) {
  const SentencePieceTokenizer tokenizer(modelFile({{"a", -1}, {"x", -1000}}, true));
  EXPECT_EQ(tokenizer.unknownScore(), -1010);
  EXPECT_EQ(tokenizer.encode("axa"), (std::vector<int>{0, 1, 0}));
}

TEST(SentencePieceTokenizerTest, ControlTextsMatchLiterallyAndTheLaterOfTwoEqualPiecesCounts) {
  const SentencePieceTokenizer tokenizer(
      modelFile({{"<unk>", 0}, {"</s>", 0}, {"<", -1}, {"s", -1}, {"q", -5}, {"q", -1}}));
  EXPECT_EQ(tokenizer.encode("</s>"), std::vector<int>{1});
  EXPECT_EQ(tokenizer.encode("<unk>s"), (std::vector<int>{0, 3}));
  EXPECT_EQ(tokenizer.pieceId("q"), 5);
  EXPECT_EQ(tokenizer.encode("q"), std::vector<int>{5});
}

TEST(SentencePieceTokenizerTest, PiecesMatchCanonicallyEquivalentText) {
  const std::string composed = "\xC3\xA9";     // U+00E9
  const std::string decomposed = "e\xCC\x81";  // e + U+0301
  const SentencePieceTokenizer composedPiece(modelFile({{composed, -1}, {"e", -1}, {"xy", -1}}));
  EXPECT_EQ(composedPiece.encode(decomposed), std::vector<int>{0});
  EXPECT_EQ(composedPiece.encode(composed), std::vector<int>{0});
  const SentencePieceTokenizer decomposedPiece(modelFile({{decomposed, -1}, {"e", -1}}));
  EXPECT_EQ(decomposedPiece.encode(composed), std::vector<int>{0});
  EXPECT_EQ(decomposedPiece.encode(decomposed), std::vector<int>{0});
}

TEST(SentencePieceProtoTest, VarintsOfUpToTenBytes) {
  const struct {
    std::string bytes;
    std::uint64_t value;
  } cases[] = {
      {std::string(1, '\0'), 0},
      {"\x7F", 127},
      {"\x80\x01", 128},
      {"\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01", ~std::uint64_t{0}},
      {"\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", ~std::uint64_t{0}},  // only bit 63 is taken
  };
  for (const auto& encoded : cases) {
    std::size_t position = 0;
    EXPECT_EQ(SentencePieceProto::readVarint(encoded.bytes, encoded.bytes.size(), position),
              encoded.value);
    EXPECT_EQ(position, encoded.bytes.size());
  }
  std::size_t position = 0;
  const std::string tooLong = "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x81\x01";
  EXPECT_THROW(SentencePieceProto::readVarint(tooLong, tooLong.size(), position), ParseError);
}

TEST(SentencePieceProtoTest, OtherFieldsAreSkippedAndBrokenFilesRefused) {
  const std::string piece = lengthDelimitedField(1, pieceMessage("ab", -2));
  const std::string trainerSpec = lengthDelimitedField(2, lengthDelimitedField(1, "corpus.txt"));
  const std::string extras = trainerSpec + varint(3 << 3 | 0) + varint(300) + varint(4 << 3 | 1) +
                             std::string(8, '\x01') + varint(5 << 3 | 5) + std::string(4, '\x02');
  const std::string pieceWithType = lengthDelimitedField(
      1, pieceMessage("cd", -1) + varint(3 << 3 | 0) + varint(2) + pieceMessage("ef", -3));
  const SentencePieceTokenizer tokenizer(extras + piece + extras + pieceWithType);
  EXPECT_EQ(tokenizer.pieces(), (std::vector<SentencePieceProto::Piece>{{"ab", -2}, {"ef", -3}}));

  using Kind = ParseError::Kind;
  const std::string hugeLength = varint(1 << 3 | 2) + "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01";
  const std::string hugeInnerLength = lengthDelimitedField(
      1, varint(1 << 3 | 2) + "\xF6\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01" + "ab");
  const struct {
    std::string name;
    std::string file;
    Kind kind;
  } cases[] = {
      {"cut inside a piece", piece.substr(0, piece.size() - 2), Kind::unexpectedEnd},
      {"cut inside a key", std::string("\x8A"), Kind::unexpectedEnd},
      {"length past the end", varint(1 << 3 | 2) + varint(50) + "ab", Kind::unexpectedEnd},
      {"length that wraps around", hugeLength + "abc", Kind::unexpectedEnd},
      {"inner length that wraps around", hugeInnerLength, Kind::unexpectedEnd},
      {"fixed field cut", varint(4 << 3 | 1) + "abc", Kind::unexpectedEnd},
      {"broken UTF-8", lengthDelimitedField(1, pieceMessage("a\xC3", 0)), Kind::invalidUtf8},
      {"wire type 3", varint(7 << 3 | 3), Kind::invalidData},
      {"wire type 7 in a piece", lengthDelimitedField(1, varint(2 << 3 | 7)), Kind::invalidData},
  };
  for (const auto& broken : cases) {
    EXPECT_EQ(parseFailure(broken.file), broken.kind) << broken.name;
  }
}

// Every cut and many single-byte changes of a real model either load or fail with a parse
// error; the sanitize preset turns any read past the data into a failure.
TEST(SentencePieceProtoTest, CutAndMutatedFilesLoadOrFailCleanly) {
  std::string file = modelFile({{mark + "the", -2}, {"e", -1}, {"caf\xC3\xA9", -3}}, true);
  file = lengthDelimitedField(2, lengthDelimitedField(1, "trainer")) + file;
  for (std::size_t length = 0; length < file.size(); ++length) {
    const std::string cut = file.substr(0, length);
    try {
      SentencePieceTokenizer(cut).encodeText("the caf\xC3\xA9");
    } catch (const ParseError&) {
    }
  }
  std::mt19937 random(2024);
  std::uniform_int_distribution<std::size_t> position(0, file.size() - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 20000; ++round) {
    std::string mutated = file;
    for (int change = 0; change < 3; ++change)
      mutated[position(random)] = static_cast<char>(byte(random));
    try {
      SentencePieceTokenizer(mutated).encodeText("the caf\xC3\xA9 \xF0\x9F\x98\x80");
    } catch (const ParseError&) {
    }
  }
}

}  // namespace sentence_piece_tokenizer_test
}  // namespace corvane
