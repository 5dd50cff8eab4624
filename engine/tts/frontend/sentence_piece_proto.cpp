#include "engine/tts/frontend/sentence_piece_proto.h"
#include "platform/text/utf8.h"

#include <unicode/utf8.h>

#include <algorithm>

#include <bit>
#include <cstring>

namespace corvane::SentencePieceProto {

namespace {

constexpr std::uint64_t lengthDelimited = 2;
constexpr std::uint64_t fixed32 = 5;

std::string_view parseErrorDescription(SentencePieceParseErrorKind kind) {
  switch (kind) {
    case SentencePieceParseErrorKind::invalidData:
      return "The SentencePiece model holds data of an unknown form.";
    case SentencePieceParseErrorKind::unexpectedEnd:
      return "The SentencePiece model ends in the middle of a field.";
    case SentencePieceParseErrorKind::invalidUtf8:
      break;
  }
  return "A piece of the SentencePiece model is not valid UTF-8.";
}

// Lengths are 64-bit and come from the file, so they are compared with the bytes that remain;
// `position + length` could wrap around and pass a check against `end`.
void requireBytes(std::size_t position, std::size_t end, std::uint64_t length) {
  if (position > end || length > end - position) {
    throw ParseError(SentencePieceParseErrorKind::unexpectedEnd);
  }
}

std::size_t readLength(std::string_view bytes, std::size_t end, std::size_t& position) {
  const std::uint64_t length = readVarint(bytes, end, position);
  requireBytes(position, end, length);
  return static_cast<std::size_t>(length);
}

void skipField(std::string_view bytes, std::size_t end, std::size_t& position,
               std::uint64_t wireType) {
  switch (wireType) {
    case 0:
      readVarint(bytes, end, position);
      return;
    case 1:
      requireBytes(position, end, 8);
      position += 8;
      return;
    case lengthDelimited:
      position += readLength(bytes, end, position);
      return;
    case fixed32:
      requireBytes(position, end, 4);
      position += 4;
      return;
    default:
      throw ParseError(SentencePieceParseErrorKind::invalidData);
  }
}

}  // namespace

ParseError::ParseError(SentencePieceParseErrorKind kind)
    : KindedError(kind, std::string(parseErrorDescription(kind))) {}

std::uint64_t readVarint(std::string_view bytes, std::size_t end, std::size_t& position) {
  end = std::min(end, bytes.size());
  std::uint64_t value = 0;
  for (int index = 0; index < 10; ++index) {
    if (position >= end) throw ParseError(SentencePieceParseErrorKind::unexpectedEnd);
    const auto byte = static_cast<std::uint8_t>(bytes[position++]);
    if (index == 9) {
      if (byte & 0x80) throw ParseError(SentencePieceParseErrorKind::invalidData);
      return value | (static_cast<std::uint64_t>(byte & 1) << 63);
    }
    value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * index);
    if (!(byte & 0x80)) return value;
  }
  return value;
}

std::pair<std::string, float> parsePiece(std::string_view bytes, std::size_t start,
                                         std::size_t end) {
  end = std::min(end, bytes.size());
  std::string_view text;
  float score = 0;
  std::size_t position = start;
  while (position < end) {
    const std::uint64_t key = readVarint(bytes, end, position);
    const std::uint64_t field = key >> 3;
    const std::uint64_t wireType = key & 7;
    if (field == 1 && wireType == lengthDelimited) {
      const std::size_t length = readLength(bytes, end, position);
      text = bytes.substr(position, length);
      position += length;
    } else if (field == 2 && wireType == fixed32) {
      requireBytes(position, end, 4);
      std::uint32_t bits = 0;
      for (int index = 3; index >= 0; --index) {
        bits = (bits << 8) | static_cast<std::uint8_t>(bytes[position + index]);
      }
      score = std::bit_cast<float>(bits);
      position += 4;
    } else {
      skipField(bytes, end, position, wireType);
    }
  }
  if (!platform::text::isValidUtf8(text))
    throw ParseError(SentencePieceParseErrorKind::invalidUtf8);
  return {std::string(text), score};
}

std::vector<Piece> parsePieces(std::string_view data) {
  std::vector<Piece> pieces;
  std::size_t position = 0;
  while (position < data.size()) {
    const std::uint64_t key = readVarint(data, data.size(), position);
    const std::uint64_t wireType = key & 7;
    if (key >> 3 == 1 && wireType == lengthDelimited) {
      const std::size_t length = readLength(data, data.size(), position);
      auto [text, score] = parsePiece(data, position, position + length);
      pieces.push_back({std::move(text), score});
      position += length;
    } else {
      skipField(data, data.size(), position, wireType);
    }
  }
  return pieces;
}

}  // namespace corvane::SentencePieceProto
