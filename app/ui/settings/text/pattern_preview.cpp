#include "app/ui/settings/text/pattern_preview.h"

#include "app/text/guarded_matching.h"
#include "app/text/regex_cache.h"
#include "app/text/text_cleanup_rule.h"
#include "app/text/text_cleanup_steps.h"

namespace sayl {

bool isValidCleanupPattern(std::string_view pattern) {
  return !pattern.empty() && !cleanupPatternProblem(pattern);
}

std::string patternPreview(std::string_view pattern, std::string_view testText) {
  if (!isValidCleanupPattern(pattern)) return std::string(testText);
  std::string cleaned(testText);
  if (const auto regex = RegexCache::shared().cachedRegex(
          pattern, platform::text::RegexOptions::caseInsensitive)) {
    cleaned = replacingMatchesOrKeeping(*regex, cleaned, "");
  }
  return stripLeadingPunctuation(normalizeSpacing(cleaned), testText);
}

}  // namespace sayl
