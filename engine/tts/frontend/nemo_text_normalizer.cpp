#include "engine/tts/frontend/nemo_text_normalizer.h"

#include <array>
#include <utility>

#include "engine/tts/frontend/text_normalization_library.h"

namespace corvane::NemoTextNormalizer {

namespace {

constexpr std::array<std::pair<Language, std::string_view>, 7> nemoLanguageCodes{{
    {Language::english, "en"},
    {Language::mandarin, "zh"},
    {Language::japanese, "ja"},
    {Language::french, "fr"},
    {Language::spanish, "es"},
    {Language::german, "de"},
    {Language::hindi, "hi"},
}};

}  // namespace

std::string_view code(Language language) {
  for (const auto& [candidate, languageCode] : nemoLanguageCodes) {
    if (candidate == language) return languageCode;
  }
  return "en";
}

std::optional<Language> languageFromCode(std::string_view text) {
  for (const auto& [language, languageCode] : nemoLanguageCodes) {
    if (languageCode == text) return language;
  }
  return std::nullopt;
}

std::string normalize(std::string_view text, Language language) {
  std::string cleaned = TextNormalizationLibraries::withoutNulCharacters(text);
  auto spoken = TextNormalizationLibraries::spokenForm(cleaned, code(language));
  return spoken ? std::move(*spoken) : cleaned;
}

}  // namespace corvane::NemoTextNormalizer
