#pragma once

#include <string>

#include "app/transcription/engines/cohere_language.h"

namespace platform::store {
class UserDefaults;
}

namespace sayl {

inline constexpr const char* maxModelLanguageKey = "maxModelLanguage";

// The language every Cohere ("Max" model) call asks for: the user's choice under
// "maxModelLanguage" when it is exactly one of the fourteen codes, else the locale's language
// when that is one of them, else English.
CohereLanguage maxModelLanguageCode(const platform::store::UserDefaults& defaults,
                                    const std::string& localeLanguage);

}  // namespace sayl
