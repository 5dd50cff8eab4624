#include "engine/tts/frontend/text_normalization_library.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "textnorm.h"

namespace corvane::TextNormalizationLibraries {

namespace {

constexpr TextNormalizationLibrary linkedTextNormalizationLibrary{textnorm_tn_language,
                                                                  textnorm_free_string};

std::atomic<const TextNormalizationLibrary*>& boundTextNormalizationLibrary() {
  static std::atomic<const TextNormalizationLibrary*> library{&linkedTextNormalizationLibrary};
  return library;
}

}  // namespace

const TextNormalizationLibrary& bound() { return *boundTextNormalizationLibrary().load(); }

void bind(const TextNormalizationLibrary* library) {
  boundTextNormalizationLibrary().store(library ? library : &linkedTextNormalizationLibrary);
}

std::optional<std::string> spokenForm(std::string_view text, std::string_view language) {
  const TextNormalizationLibrary& library = bound();
  const std::string terminatedText(text);
  const std::string terminatedLanguage(language);
  const auto release = [&library](char* result) { library.freeString(result); };
  const std::unique_ptr<char, decltype(release)> result(
      library.tnLanguage(terminatedText.c_str(), terminatedLanguage.c_str()), release);
  if (!result) return std::nullopt;
  return std::string(result.get());
}

std::string withoutNulCharacters(std::string_view text) {
  std::string cleaned(text);
  cleaned.erase(std::remove(cleaned.begin(), cleaned.end(), '\0'), cleaned.end());
  return cleaned;
}

}  // namespace corvane::TextNormalizationLibraries
