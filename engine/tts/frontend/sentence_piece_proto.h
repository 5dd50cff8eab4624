#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error/error.h"

namespace corvane {

enum class SentencePieceParseErrorKind { invalidData, unexpectedEnd, invalidUtf8 };

// The vocabulary of a SentencePiece model file, read from its protocol-buffers wire format
// without a protobuf library: the piece texts and scores, in file order. Everything else in the
// file (trainer and normalizer settings, piece types) is passed over.
namespace SentencePieceProto {

struct Piece {
  std::string piece;
  float score = 0;

  friend bool operator==(const Piece&, const Piece&) = default;
};

class ParseError : public platform::KindedError<SentencePieceParseErrorKind> {
 public:
  explicit ParseError(SentencePieceParseErrorKind kind);
};

// A base-128 varint of at most ten bytes starting at `position`, which it advances. Throws
// unexpectedEnd when `end` comes first, invalidData for an eleventh byte.
std::uint64_t readVarint(std::string_view bytes, std::size_t end, std::size_t& position);

// The piece sub-message between `start` and `end`: its text (field 1) and score (field 2).
std::pair<std::string, float> parsePiece(std::string_view bytes, std::size_t start,
                                         std::size_t end);

// Every piece of a whole model file, in order.
std::vector<Piece> parsePieces(std::string_view data);

}  // namespace SentencePieceProto

}  // namespace corvane
