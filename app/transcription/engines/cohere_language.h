#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace sayl {

// The fourteen languages Cohere Transcribe decodes, with their two-letter codes.
enum class CohereLanguage {
  english,
  french,
  german,
  spanish,
  italian,
  portuguese,
  dutch,
  polish,
  greek,
  arabic,
  japanese,
  chinese,
  vietnamese,
  korean
};

inline constexpr std::array<std::pair<std::string_view, CohereLanguage>, 14> cohereLanguageCodes{{
    {"en", CohereLanguage::english},
    {"fr", CohereLanguage::french},
    {"de", CohereLanguage::german},
    {"es", CohereLanguage::spanish},
    {"it", CohereLanguage::italian},
    {"pt", CohereLanguage::portuguese},
    {"nl", CohereLanguage::dutch},
    {"pl", CohereLanguage::polish},
    {"el", CohereLanguage::greek},
    {"ar", CohereLanguage::arabic},
    {"ja", CohereLanguage::japanese},
    {"zh", CohereLanguage::chinese},
    {"vi", CohereLanguage::vietnamese},
    {"ko", CohereLanguage::korean},
}};

// The language whose code is exactly `code` (case-sensitive); none otherwise.
constexpr std::optional<CohereLanguage> cohereLanguageFromCode(std::string_view code) {
  for (const auto& [candidate, language] : cohereLanguageCodes) {
    if (candidate == code) return language;
  }
  return std::nullopt;
}

constexpr std::string_view cohereLanguageCode(CohereLanguage language) {
  for (const auto& [code, candidate] : cohereLanguageCodes) {
    if (candidate == language) return code;
  }
  return "en";
}

}  // namespace sayl
