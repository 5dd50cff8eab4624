#include "engine/asr/offline/cohere/cohere_asr_config.h"

namespace corvane::CohereAsrConfig {
namespace {

struct LanguageRow {
  Language language;
  std::string_view code;
  std::string_view name;
  int tag;
};

constexpr std::array<LanguageRow, 14> cohereLanguageRows{{
    {Language::english, "en", "English", 62},
    {Language::french, "fr", "French", 69},
    {Language::german, "de", "German", 76},
    {Language::spanish, "es", "Spanish", 169},
    {Language::italian, "it", "Italian", 97},
    {Language::portuguese, "pt", "Portuguese", 149},
    {Language::dutch, "nl", "Dutch", 60},
    {Language::polish, "pl", "Polish", 148},
    {Language::greek, "el", "Greek", 77},
    {Language::arabic, "ar", "Arabic", 28},
    {Language::japanese, "ja", "Japanese", 98},
    {Language::chinese, "zh", "Chinese", 50},
    {Language::vietnamese, "vi", "Vietnamese", 194},
    {Language::korean, "ko", "Korean", 110},
}};

const LanguageRow& cohereLanguageRow(Language language) {
  return cohereLanguageRows[static_cast<std::size_t>(language)];
}

}  // namespace

std::string_view rawValue(Language language) { return cohereLanguageRow(language).code; }
std::string_view displayName(Language language) { return cohereLanguageRow(language).name; }
int tokenId(Language language) { return cohereLanguageRow(language).tag; }

std::optional<Language> languageFromRawValue(std::string_view code) {
  for (const LanguageRow& row : cohereLanguageRows) {
    if (row.code == code) return row.language;
  }
  return std::nullopt;
}

std::vector<int> decoderPrompt(Language language) {
  const int tag = tokenId(language);
  using namespace SpecialTokens;
  return {startOfPrompt, startOfTranscript,      startOfContext, emotionUndefined, tag, tag,
          punctuation,   noInverseNormalization, noTimestamps,   noDiarization};
}

}  // namespace corvane::CohereAsrConfig
