#pragma once

#include <string>
#include <string_view>

namespace sayl {

// `piece` as it is to follow the text already typed: the spaces and tabs it begins with are
// dropped when nothing visible has been typed yet (they would land as a stray space at the start)
// and when the typed text already ends in white space (they would double it).
std::string pieceAfterTypedText(std::string_view typed, std::string_view piece);

// Typed text followed by the rest that is still to be delivered after it.
struct TypedTextJoin {
  // Everything the user receives: the typed text and the remainder.
  std::string text;
  // What is still to be delivered, spaced to follow the typed text.
  std::string remainder;

  friend bool operator==(const TypedTextJoin&, const TypedTextJoin&) = default;
};

TypedTextJoin joinTypedText(std::string_view typed, std::string_view remainder);

}  // namespace sayl
