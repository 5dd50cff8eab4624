#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvane {

// The writing systems a pinned transcription language can use.
enum class Script { latin, cyrillic, greek };

// Scalar tests of UTF-8 text (invalid bytes count as foreign scalars).
// True when a scalar lies outside U+0020–007F, U+00A0–024F, U+0300–036F and U+1E00–1EFF.
bool containsNonLatinScalar(std::string_view text);
// True when a scalar is neither in U+0400–04FF nor a non-letter ASCII character U+0020–007F.
bool containsNonCyrillicScalar(std::string_view text);
// True when a scalar lies outside U+0020–0040, U+005B–0060, U+007B–007F, U+0300–03FF and
// U+1F00–1FFF.
bool containsNonGreekScalar(std::string_view text);

struct TokenChoice {
  int tokenId = 0;
  float probability = 0;

  bool operator==(const TokenChoice&) const = default;
};

// Among decoder candidates, the best-scored one whose piece (word markers removed) is written in
// `script`, with its softmax probability over all candidates; none when no candidate fits.
std::optional<TokenChoice> selectBestToken(std::span<const int> candidateIds,
                                           std::span<const float> candidateScores,
                                           const std::map<int, std::string>& vocabulary,
                                           Script script);

}  // namespace corvane
