#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/tts/frontend/sentence_piece_proto.h"

namespace corvane {

// Splits text into the ids of a SentencePiece vocabulary by a unigram Viterbi search over Unicode
// scalars, with byte pieces for characters the vocabulary lacks. No normalization rules of the
// model apply; pieces match under canonical equivalence. Immutable once built, so any number of
// threads may encode with one instance.
class SentencePieceTokenizer {
 public:
  // The bytes of a whole model file; throws SentencePieceProto::ParseError.
  explicit SentencePieceTokenizer(std::string_view data);

  const std::vector<SentencePieceProto::Piece>& pieces() const { return pieces_; }
  // The id of a piece text (the later one where texts repeat), looked up in composed form.
  std::optional<int> pieceId(std::string_view piece) const;
  // The most Unicode scalars in one piece text; 0 for an empty vocabulary.
  int maxPieceLength() const { return maxPieceLength_; }
  // The id of the piece "<0xHH>" for a byte, if the vocabulary has it.
  std::optional<int> byteId(std::uint8_t byte) const;
  float unknownScore() const { return unknownScore_; }

  // Plain text: spaces become U+2581 and one U+2581 goes in front.
  std::vector<int> encode(std::string_view text) const;
  std::vector<int> encodeText(std::string_view text) const;
  // The byte pieces of the scalar's UTF-8 form, or nothing when any of them is missing.
  std::vector<int> byteFallbackIds(char32_t scalar) const;

 private:
  struct TrieNode {
    int id = -1;
    std::uint32_t firstEdge = 0;
    std::uint32_t edgeCount = 0;
  };
  struct TrieEdge {
    std::uint8_t byte = 0;
    std::uint32_t child = 0;
  };

  void buildTrie();
  std::optional<std::uint32_t> child(std::uint32_t node, std::uint8_t byte) const;
  // Viterbi steps: each (id or -1 for a byte fallback, start scalar) in text order.
  void appendPath(const std::vector<int>& backIds, const std::vector<int>& backStarts,
                  const std::vector<char32_t>& scalars, std::vector<int>& ids) const;

  std::vector<SentencePieceProto::Piece> pieces_;
  std::unordered_map<std::string, int> pieceToId_;
  int maxPieceLength_ = 0;
  std::array<int, 256> byteToId_{};
  float unknownScore_ = 0;
  std::vector<TrieNode> trieNodes_;
  std::vector<TrieEdge> trieEdges_;
};

}  // namespace corvane
