#include "engine/asr/parakeet/tdt_token_filters.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string_view>

#include "engine/foundation/script.h"

namespace corvane {

namespace {

constexpr std::string_view kWordMarker = "\u2581";

bool containsForeignScalar(std::string_view text, Script script) {
  switch (script) {
    case Script::latin:
      return containsNonLatinScalar(text);
    case Script::cyrillic:
      return containsNonCyrillicScalar(text);
    case Script::greek:
      return containsNonGreekScalar(text);
  }
  return true;
}

struct PieceTest {
  bool empty = true;
  bool foreign = false;
};

// Tests a vocabulary piece with its word markers removed, one marker-free stretch at a time: the
// scalar tests look at single scalars, so this equals testing the joined text without building
// it on every decoder step.
PieceTest testPiece(std::string_view piece, Script script) {
  PieceTest test;
  std::size_t start = 0;
  while (start <= piece.size()) {
    const std::size_t found = piece.find(kWordMarker, start);
    const std::size_t end = found == std::string_view::npos ? piece.size() : found;
    const std::string_view stretch = piece.substr(start, end - start);
    if (!stretch.empty()) {
      test.empty = false;
      if (containsForeignScalar(stretch, script)) {
        test.foreign = true;
        return test;
      }
    }
    if (found == std::string_view::npos) break;
    start = found + kWordMarker.size();
  }
  return test;
}

float clampedConfidence(float score) {
  if (!std::isfinite(score)) return 0;
  return std::clamp(score, 0.0f, 1.0f);
}

}  // namespace

const std::set<int>& frenchTokenOverrideIds() {
  static const std::set<int> ids{506,  1502, 575,  1976, 2530, 1180, 3247, 1868, 1050, 7603, 1974,
                                 5831, 1647, 3109, 924,  4020, 4250, 1714, 4908, 4223, 6167, 2783,
                                 4396, 3357, 4611, 3470, 6843, 4333, 4980, 1491, 3592, 2681, 1960,
                                 547,  2336, 750,  1842, 3285, 3629, 1103, 4384, 1535, 4421, 5726};
  return ids;
}

void applyLanguageScriptFilter(int& token, float& confidence,
                               std::optional<std::span<const int>> topKIds,
                               std::optional<std::span<const float>> topKLogits,
                               std::optional<Language> language,
                               const std::map<int, std::string>* vocabulary, int blankId) {
  if (token == blankId || !language || vocabulary == nullptr || !topKIds || !topKLogits ||
      topKIds->empty() || vocabulary->empty()) {
    return;
  }
  const auto entry = vocabulary->find(token);
  if (entry == vocabulary->end()) return;
  const Script wanted = script(*language);
  const PieceTest test = testPiece(entry->second, wanted);
  if (test.empty || !test.foreign) return;

  const auto choice = selectBestToken(*topKIds, *topKLogits, *vocabulary, wanted);
  if (!choice) return;
  token = choice->tokenId;
  confidence = clampedConfidence(choice->probability);
}

void applyFrenchTokenOverride(int& token, float& confidence, std::span<const int> topKIds,
                              std::span<const float> topKLogits,
                              const std::map<int, std::string>& vocabulary, int blankId) {
  const std::set<int>& overridden = frenchTokenOverrideIds();
  if (token == blankId || !overridden.contains(token)) return;

  const std::size_t n = std::min(topKIds.size(), topKLogits.size());
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < n; ++i) {
    const int candidate = topKIds[i];
    if (candidate == blankId || overridden.contains(candidate)) continue;
    const auto entry = vocabulary.find(candidate);
    if (entry == vocabulary.end()) continue;
    const PieceTest test = testPiece(entry->second, Script::latin);
    if (!test.empty && test.foreign) continue;
    if (!best || topKLogits[i] > topKLogits[*best]) best = i;
  }
  if (!best) return;

  float maximum = -std::numeric_limits<float>::infinity();
  for (const float logit : topKLogits) maximum = std::max(maximum, logit);
  float sum = 0;
  for (const float logit : topKLogits) sum += std::exp(logit - maximum);
  token = topKIds[*best];
  confidence = sum > 0 ? clampedConfidence(std::exp(topKLogits[*best] - maximum) / sum) : 0;
}

}  // namespace corvane
