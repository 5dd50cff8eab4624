#pragma once

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "engine/foundation/language.h"

namespace corvane {

// Tokens the French override replaces with the best Latin-script candidate outside the set.
const std::set<int>& frenchTokenOverrideIds();

// When the token's piece is not written in the hinted language's script, replaces the token by
// the best top-K candidate that is, with that candidate's softmax score as its confidence.
// Leaves both alone when anything it needs is missing or no candidate fits.
void applyLanguageScriptFilter(int& token, float& confidence,
                               std::optional<std::span<const int>> topKIds,
                               std::optional<std::span<const float>> topKLogits,
                               std::optional<Language> language,
                               const std::map<int, std::string>* vocabulary, int blankId);

// For a French hint: replaces a token of frenchTokenOverrideIds() by the best Latin-script
// top-K candidate outside that set, its confidence by the softmax over all top-K logits.
void applyFrenchTokenOverride(int& token, float& confidence, std::span<const int> topKIds,
                              std::span<const float> topKLogits,
                              const std::map<int, std::string>& vocabulary, int blankId);

}  // namespace corvane
