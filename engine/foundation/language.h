#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "engine/foundation/script.h"

namespace corvane {

// The languages a multilingual Parakeet model can be pinned to, in declaration order.
enum class Language {
  english,
  spanish,
  french,
  german,
  italian,
  portuguese,
  romanian,
  dutch,
  danish,
  swedish,
  finnish,
  hungarian,
  estonian,
  latvian,
  lithuanian,
  maltese,
  polish,
  czech,
  slovak,
  slovenian,
  croatian,
  bosnian,
  russian,
  ukrainian,
  belarusian,
  bulgarian,
  serbian,
  greek,
};

inline constexpr std::size_t kLanguageCount = 28;
const std::array<Language, kLanguageCount>& allLanguages();

// The two-letter code ("en", "sr", ...).
std::string_view rawValue(Language language);
// Exact, case-sensitive match of a code; none otherwise.
std::optional<Language> languageFromRawValue(std::string_view code);
Script script(Language language);

}  // namespace corvane
