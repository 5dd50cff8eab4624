#include "engine/foundation/script.h"

#include <cmath>
#include <cstddef>
#include <limits>

#include "platform/text/utf8.h"

namespace corvane {

namespace {

template <typename Allowed>
bool containsScalarOutside(std::string_view text, Allowed allowed) {
  for (std::size_t position = 0; position < text.size();) {
    const platform::text::Utf8Character character = platform::text::utf8CharacterAt(text, position);
    if (!character.wellFormed || !allowed(character.scalar)) return true;
    position += character.length;
  }
  return false;
}

bool inRange(char32_t scalar, char32_t low, char32_t high) {
  return scalar >= low && scalar <= high;
}

bool containsForeignScalar(std::string_view piece, Script script) {
  switch (script) {
    case Script::latin:
      return containsNonLatinScalar(piece);
    case Script::cyrillic:
      return containsNonCyrillicScalar(piece);
    case Script::greek:
      return containsNonGreekScalar(piece);
  }
  return true;
}

std::string withoutWordMarkers(std::string_view piece) {
  static constexpr std::string_view kMarker = "\u2581";
  std::string result;
  result.reserve(piece.size());
  std::size_t start = 0;
  while (true) {
    const std::size_t found = piece.find(kMarker, start);
    result.append(piece.substr(start, found - start));
    if (found == std::string_view::npos) break;
    start = found + kMarker.size();
  }
  return result;
}

}  // namespace

bool containsNonLatinScalar(std::string_view text) {
  return containsScalarOutside(text, [](char32_t c) {
    return inRange(c, 0x20, 0x7F) || inRange(c, 0xA0, 0xFF) || inRange(c, 0x100, 0x24F) ||
           inRange(c, 0x300, 0x36F) || inRange(c, 0x1E00, 0x1EFF);
  });
}

bool containsNonCyrillicScalar(std::string_view text) {
  return containsScalarOutside(text, [](char32_t c) {
    if (inRange(c, 0x400, 0x4FF)) return true;
    const bool asciiLetter = inRange(c, 'A', 'Z') || inRange(c, 'a', 'z');
    return inRange(c, 0x20, 0x7F) && !asciiLetter;
  });
}

bool containsNonGreekScalar(std::string_view text) {
  return containsScalarOutside(text, [](char32_t c) {
    return inRange(c, 0x20, 0x40) || inRange(c, 0x5B, 0x60) || inRange(c, 0x7B, 0x7F) ||
           inRange(c, 0x300, 0x3FF) || inRange(c, 0x1F00, 0x1FFF);
  });
}

std::optional<TokenChoice> selectBestToken(std::span<const int> candidateIds,
                                           std::span<const float> candidateScores,
                                           const std::map<int, std::string>& vocabulary,
                                           Script script) {
  const std::size_t n = std::min(candidateIds.size(), candidateScores.size());
  if (n == 0) return std::nullopt;

  std::optional<std::size_t> best;
  float bestScore = -std::numeric_limits<float>::infinity();
  for (std::size_t i = 0; i < n; ++i) {
    const auto entry = vocabulary.find(candidateIds[i]);
    if (entry == vocabulary.end()) continue;
    const std::string piece = withoutWordMarkers(entry->second);
    if (!piece.empty() && containsForeignScalar(piece, script)) continue;
    if (!best || candidateScores[i] > bestScore) {
      best = i;
      bestScore = candidateScores[i];
    }
  }
  if (!best) return std::nullopt;

  const int bestId = candidateIds[*best];
  float maximum = -std::numeric_limits<float>::infinity();
  for (std::size_t i = 0; i < n; ++i) maximum = std::max(maximum, candidateScores[i]);
  if (!std::isfinite(maximum)) return TokenChoice{bestId, 0};
  float sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += std::exp(candidateScores[i] - maximum);
  if (!(sum > 0)) return TokenChoice{bestId, 0};
  float probability = std::exp(bestScore - maximum) / sum;
  probability = std::min(probability, 1.0f);
  if (!(probability >= 0)) probability = 0;
  return TokenChoice{bestId, probability};
}

}  // namespace corvane
