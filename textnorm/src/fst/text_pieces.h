#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace textnorm {

// A piece of a long text, and whether whitespace parted it from the piece before.
struct TextPiece {
  std::string_view text;
  bool spacedFromPrevious = false;
};

// Text normalized at once costs memory in proportion to its length (the composed transducers);
// longer text is normalized in pieces of at most this many bytes.
constexpr std::size_t kMaxPieceBytes = 4096;

// `text` cut into pieces of at most `maxBytes`, each ending at the last sentence end that fits,
// else at the last whitespace, else at the last character boundary. Text that fits is one piece.
std::vector<TextPiece> cutIntoPieces(std::string_view text, std::size_t maxBytes = kMaxPieceBytes);

}  // namespace textnorm
