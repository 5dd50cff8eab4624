#include "app/transcription/transcription_language_hint.h"

#include "platform/text/characters.h"
#include "platform/text/text_case.h"

namespace sayl {

TranscriptionLanguageHint::TranscriptionLanguageHint(LocaleLanguage localeLanguage)
    : localeLanguage_(std::move(localeLanguage)) {}

TranscriptionLanguageHint& TranscriptionLanguageHint::shared() {
  static TranscriptionLanguageHint hint;
  return hint;
}

TranscriptionLanguageHint::LocaleLanguage TranscriptionLanguageHint::systemLocaleLanguage() {
  return [] { return platform::text::currentLocaleLanguageCode(); };
}

void TranscriptionLanguageHint::setModelIsMultilingual(bool multilingual) {
  const std::lock_guard guard(lock_);
  modelIsMultilingual_ = multilingual;
}

void TranscriptionLanguageHint::setLanguage(std::optional<std::string_view> language) {
  std::optional<std::string> stored;
  if (language) {
    const std::string lowered = platform::text::lowercased(*language);
    stored = lowered.substr(0, lowered.find_first_of("-_"));
  }
  const std::lock_guard guard(lock_);
  language_ = std::move(stored);
}

bool TranscriptionLanguageHint::modelIsMultilingual() const {
  const std::lock_guard guard(lock_);
  return modelIsMultilingual_;
}

std::optional<std::string> TranscriptionLanguageHint::language() const {
  const std::lock_guard guard(lock_);
  return language_;
}

bool TranscriptionLanguageHint::isEnglish() const {
  const std::lock_guard guard(lock_);
  if (!modelIsMultilingual_) return true;
  if (language_) return *language_ == "en";
  return localeLanguage_ && localeLanguage_() == "en";
}

}  // namespace sayl
