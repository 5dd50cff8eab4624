#include "app/common/transcription_language_hint.h"

#include "platform/text/characters.h"
#include "platform/text/text_case.h"

namespace sayl {
namespace {

// The first piece between "-" and "_" separators, empty pieces dropped, lower-cased.
std::string normalizedLanguageCode(std::string_view language) {
  std::size_t start = language.find_first_not_of("-_");
  if (start == std::string_view::npos) return platform::text::lowercased(language);
  const std::size_t end = language.find_first_of("-_", start);
  return platform::text::lowercased(language.substr(start, end - start));
}

}  // namespace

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

void TranscriptionLanguageHint::resetForModel(bool multilingual) {
  const std::lock_guard guard(lock_);
  modelIsMultilingual_ = multilingual;
  language_.reset();
}

std::string TranscriptionLanguageHint::recordLanguage(std::optional<std::string_view> language) {
  if (language && !language->empty()) {
    std::string code = normalizedLanguageCode(*language);
    const std::lock_guard guard(lock_);
    language_ = code;
  }
  return resolvedLanguage(language);
}

std::string TranscriptionLanguageHint::resolvedLanguage(
    std::optional<std::string_view> language) const {
  if (language && !language->empty()) return normalizedLanguageCode(*language);
  bool multilingual = false;
  {
    const std::lock_guard guard(lock_);
    multilingual = modelIsMultilingual_;
  }
  if (!multilingual) return "en";
  const std::string locale = localeLanguage_ ? localeLanguage_() : std::string();
  return locale.empty() ? "en" : platform::text::lowercased(locale);
}

}  // namespace sayl
