#include "app/transcription/max_model_language.h"

#include "platform/store/user_defaults.h"

namespace sayl {

CohereLanguage maxModelLanguageCode(const platform::store::UserDefaults& defaults,
                                    const std::string& localeLanguage) {
  if (const auto chosen = defaults.stringForKey(maxModelLanguageKey)) {
    if (const auto language = cohereLanguageFromCode(*chosen)) return *language;
  }
  return cohereLanguageFromCode(localeLanguage).value_or(CohereLanguage::english);
}

}  // namespace sayl
