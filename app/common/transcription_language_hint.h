#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace sayl {

// Which language the current transcripts are in, as far as the text cleanup needs to know: the
// transcription service writes it when it loads a model and when a transcript reports its
// language; the cleanup only reads it. Safe from any thread.
class TranscriptionLanguageHint {
 public:
  // The user's locale language ("en", or empty when the locale has none).
  using LocaleLanguage = std::function<std::string()>;

  explicit TranscriptionLanguageHint(LocaleLanguage localeLanguage = systemLocaleLanguage());

  static TranscriptionLanguageHint& shared();
  static LocaleLanguage systemLocaleLanguage();

  void setModelIsMultilingual(bool multilingual);
  // Stored lower-cased and cut before the first "-" or "_" ("en-US" is kept as "en").
  void setLanguage(std::optional<std::string_view> language);

  bool modelIsMultilingual() const;
  std::optional<std::string> language() const;

  // An English-only model is English. A multilingual one is English when the last language
  // reported is "en", or, with none reported, when the user's locale language is "en".
  bool isEnglish() const;

  // A model was just loaded: whether it is multilingual, and no language reported yet.
  void resetForModel(bool multilingual);
  // Stores a reported language (normalized, see resolvedLanguage) unless it is absent or empty,
  // and returns resolvedLanguage of it.
  std::string recordLanguage(std::optional<std::string_view> language);
  // The code for a result: a reported language as its first "-"/"_" piece, lower-cased ("pt-BR"
  // gives "pt"); without one, the locale's language for a multilingual model ("en" when the
  // locale has none) and "en" for an English-only one.
  std::string resolvedLanguage(std::optional<std::string_view> language) const;

 private:
  LocaleLanguage localeLanguage_;
  mutable std::mutex lock_;
  bool modelIsMultilingual_ = false;
  std::optional<std::string> language_;
};

}  // namespace sayl
