// The cleaning operations of TextCleanupManager.
#include <string>

#include "app/common/transcription_language_hint.h"
#include "app/text/engine_text_sanitizer.h"
#include "app/text/guarded_matching.h"
#include "app/text/loanword_accents.h"
#include "app/text/regex_cache.h"
#include "app/text/spelling_localization_service.h"
#include "app/text/text_cleanup_manager.h"
#include "app/text/text_cleanup_steps.h"
#include "platform/text/characters.h"
#include "platform/text/text_case.h"

namespace sayl {
namespace {

using platform::text::RegexOptions;

std::string withSpellingVariant(std::string text, SpellingVariant variant) {
  switch (variant) {
    case SpellingVariant::british:
      return applySpellingVariant(text, SpellingLocalizationService::americanToBritish());
    case SpellingVariant::american:
      return applySpellingVariant(text, SpellingLocalizationService::britishToAmerican());
    case SpellingVariant::automatic:
      break;
  }
  return text;
}

bool startsWithWhitespace(std::string_view text) {
  const std::vector<std::string_view> characters = platform::text::graphemes(text);
  return !characters.empty() && platform::text::isWhitespace(characters.front());
}

bool endsWithWhitespace(std::string_view text) {
  const std::vector<std::string_view> characters = platform::text::graphemes(text);
  return !characters.empty() && platform::text::isWhitespace(characters.back());
}

}  // namespace

// The built-in filler rules and the loanword accents are English; a transcript in another
// language keeps its words.
bool TextCleanupManager::englishGate(const std::optional<std::string>& language) const {
  if (!language) return languageHint_.isEnglish();
  if (language->empty()) return false;
  std::string_view code = *language;
  std::string_view first;
  std::size_t start = 0;
  while (start <= code.size()) {
    const std::size_t end = std::min(code.find_first_of("-_", start), code.size());
    if (end > start) {
      first = code.substr(start, end - start);
      break;
    }
    start = end + 1;
  }
  if (first.empty()) first = code;
  return platform::text::lowercased(first) == "en";
}

std::string TextCleanupManager::applyCleanup(std::string_view text,
                                             const std::optional<std::string>& language) const {
  const std::string sanitized = sanitizeEngineText(text, false);
  const bool english = englishGate(language);

  std::string cleaned = sanitized;
  if (isEnabled_) {
    for (const TextCleanupRule& rule : rules_) {
      if (!rule.isEnabled || (!english && rule.isDefault)) continue;
      const auto regex =
          RegexCache::shared().cachedRegex(rule.pattern, RegexOptions::caseInsensitive);
      if (!regex) continue;
      cleaned = replacingMatchesOrKeeping(*regex, cleaned, "");
    }
    cleaned = stripLeadingPunctuation(normalizeSpacing(cleaned), sanitized);
  }

  std::string remapped = applyWordRemappings(cleaned, remappings_);
  if (remapped != cleaned) {
    cleaned = stripLeadingPunctuation(normalizeSpacing(remapped), cleaned);
  }

  if (english && restoreLoanwordAccents_) cleaned = LoanwordAccents::restore(cleaned, true);
  return cleaned;
}

std::string TextCleanupManager::cleanTranscript(std::string_view text,
                                                const std::optional<std::string>& language) const {
  std::string cleaned = expandSnippets(applyCleanup(text, language), snippets_);
  if (autoCapitalize_) cleaned = capitalizeSentences(cleaned);
  return withSpellingVariant(std::move(cleaned), spellingVariant_);
}

std::string TextCleanupManager::cleanLiveText(std::string_view text, bool atSentenceBreak,
                                              bool stripOrphanPunctuation,
                                              const std::optional<std::string>& language) const {
  const bool leadingSpace = startsWithWhitespace(text);
  const bool trailingSpace = endsWithWhitespace(text);

  std::string cleaned = applyCleanup(text, language);
  if (stripOrphanPunctuation) {
    if (const auto orphans =
            RegexCache::shared().cachedRegex("^\\s*[,;:]+\\s*", RegexOptions::none)) {
      cleaned = replacingMatchesOrKeeping(*orphans, cleaned, "");
    }
  }
  if (autoCapitalize_) {
    // The prefix tells the capitaliser whether the piece starts a sentence.
    cleaned = capitalizeSentences((atSentenceBreak ? ". " : "x ") + cleaned).substr(2);
  }
  cleaned = withSpellingVariant(std::move(cleaned), spellingVariant_);

  if (cleaned.empty()) return leadingSpace ? " " : "";
  if (leadingSpace && !startsWithWhitespace(cleaned)) cleaned = " " + cleaned;
  if (trailingSpace) cleaned += ' ';
  return cleaned;
}

}  // namespace sayl
