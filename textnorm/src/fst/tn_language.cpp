#include "textnorm/src/fst/tn_language.h"

#include <string>
#include <string_view>

#include "textnorm/src/fst/languages/normalizers.h"
#include "textnorm/src/fst/text_pieces.h"

namespace textnorm {
namespace {

using Normalizer = std::string (*)(std::string_view);

Normalizer normalizerFor(std::string_view code) {
  static constexpr struct {
    std::string_view code;
    Normalizer normalize;
  } kNormalizers[] = {{"en", normalize_en}, {"zh", normalize_zh}, {"ja", normalize_ja},
                      {"fr", normalize_fr}, {"es", normalize_es}, {"de", normalize_de},
                      {"hi", normalize_hi}};
  for (const auto& [known, normalize] : kNormalizers) {
    if (code == known) return normalize;
  }
  return nullptr;
}

std::string normalizedInPieces(Normalizer normalize, std::string_view text) {
  const auto pieces = cutIntoPieces(text);
  if (pieces.size() == 1) return normalize(text);
  std::string spoken;
  for (const auto& piece : pieces) {
    const auto part = normalize(piece.text);
    if (part.empty()) continue;
    if (!spoken.empty() && piece.spacedFromPrevious) spoken += ' ';
    spoken += part;
  }
  return spoken;
}

}  // namespace

std::optional<std::string> normalize_language(std::string_view text, std::string_view lang) {
  const Normalizer normalize = normalizerFor(lang);
  if (normalize == nullptr) return std::nullopt;
  return normalizedInPieces(normalize, text);
}

}  // namespace textnorm
