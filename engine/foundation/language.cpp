#include "engine/foundation/language.h"

namespace corvane {

namespace {

struct LanguageEntry {
  Language language;
  std::string_view code;
  Script script;
};

constexpr std::array<LanguageEntry, kLanguageCount> kLanguages{{
    {Language::english, "en", Script::latin},       {Language::spanish, "es", Script::latin},
    {Language::french, "fr", Script::latin},        {Language::german, "de", Script::latin},
    {Language::italian, "it", Script::latin},       {Language::portuguese, "pt", Script::latin},
    {Language::romanian, "ro", Script::latin},      {Language::dutch, "nl", Script::latin},
    {Language::danish, "da", Script::latin},        {Language::swedish, "sv", Script::latin},
    {Language::finnish, "fi", Script::latin},       {Language::hungarian, "hu", Script::latin},
    {Language::estonian, "et", Script::latin},      {Language::latvian, "lv", Script::latin},
    {Language::lithuanian, "lt", Script::latin},    {Language::maltese, "mt", Script::latin},
    {Language::polish, "pl", Script::latin},        {Language::czech, "cs", Script::latin},
    {Language::slovak, "sk", Script::latin},        {Language::slovenian, "sl", Script::latin},
    {Language::croatian, "hr", Script::latin},      {Language::bosnian, "bs", Script::latin},
    {Language::russian, "ru", Script::cyrillic},    {Language::ukrainian, "uk", Script::cyrillic},
    {Language::belarusian, "be", Script::cyrillic}, {Language::bulgarian, "bg", Script::cyrillic},
    {Language::serbian, "sr", Script::cyrillic},    {Language::greek, "el", Script::greek},
}};

const LanguageEntry& entryOf(Language language) {
  return kLanguages[static_cast<std::size_t>(language)];
}

}  // namespace

const std::array<Language, kLanguageCount>& allLanguages() {
  static const std::array<Language, kLanguageCount> languages = [] {
    std::array<Language, kLanguageCount> all{};
    for (std::size_t i = 0; i < kLanguageCount; ++i) all[i] = kLanguages[i].language;
    return all;
  }();
  return languages;
}

std::string_view rawValue(Language language) { return entryOf(language).code; }

std::optional<Language> languageFromRawValue(std::string_view code) {
  for (const LanguageEntry& entry : kLanguages) {
    if (entry.code == code) return entry.language;
  }
  return std::nullopt;
}

Script script(Language language) { return entryOf(language).script; }

}  // namespace corvane
