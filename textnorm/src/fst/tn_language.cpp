#include "textnorm/src/fst/tn_language.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/text/utf8_lossy.h"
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

char* copiedForTheCaller(const std::string& text) {
  if (text.find('\0') != std::string::npos) return nullptr;
  auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

}  // namespace
}  // namespace textnorm

extern "C" char* textnorm_tn_language(const char* text, const char* lang) {
  try {
    if (text == nullptr || lang == nullptr) return nullptr;
    const auto normalize = textnorm::normalizerFor(lang);
    const std::string_view input(text);
    if (normalize == nullptr || platform::text::utf8Lossy(input) != input) return nullptr;
    return textnorm::copiedForTheCaller(textnorm::normalizedInPieces(normalize, input));
  } catch (...) {
    // Nothing unwinds into a C caller; a damaged grammar or exhausted memory gives null.
    return nullptr;
  }
}
