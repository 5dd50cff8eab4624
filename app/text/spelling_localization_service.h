#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "app/text/spelling_variant.h"

namespace sayl {

// Lower-case spellings to lower-case spellings, ordered so that every walk over it is the same.
using SpellingMap = std::map<std::string, std::string, std::less<>>;

// The American and British spelling maps, read once from the application's
// "american_to_british.json" resource and kept for the life of the process. Safe from any
// thread.
struct SpellingLocalizationService {
  SpellingLocalizationService() = delete;

  static const SpellingMap& americanToBritish();
  // The inverse of americanToBritish. Where several American spellings share one British
  // spelling, the alphabetically first American spelling is the one kept.
  static const SpellingMap& britishToAmerican();

  // The map a resource document holds: one JSON object of American to British spellings, both
  // lower-cased. Where two names are equal once lower-cased, the first in the document is kept.
  // Anything that is not such an object gives an empty map.
  static SpellingMap loadSpellingMap(std::string_view json);
  static SpellingMap invertedSpellingMap(const SpellingMap& map);
};

// Every word (a run of letters and marks) found in `map` replaced by its mapped spelling in the
// word's own capitalisation (lower, upper, or a leading capital).
std::string applySpellingVariant(std::string_view text, const SpellingMap& map);

// The caption the settings page shows under the choice.
std::string exampleText(SpellingVariant variant);
std::string exampleText(SpellingVariant variant, const SpellingMap& americanToBritish,
                        const SpellingMap& britishToAmerican);

}  // namespace sayl
