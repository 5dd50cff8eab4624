#include "engine/tts/frontend/digit_spell_out.h"

#include <unicode/locid.h>
#include <unicode/rbnf.h>
#include <unicode/uchar.h>

#include <memory>

#include "platform/text/icu_strings.h"
#include "platform/text/utf8.h"

namespace corvane {

namespace {

// Below 10^18 a run is one number; longer ones are read digit by digit.
constexpr std::size_t kLongestNumber = 18;

std::string spelled(const icu::RuleBasedNumberFormat& format, std::int64_t value) {
  icu::UnicodeString words;
  format.format(value, words);
  return platform::text::toUtf8(words);
}

}  // namespace

std::string spellOutDigitRuns(std::string_view text, const char* locale) {
  const std::u32string scalars = platform::text::utf32(text);
  UErrorCode status = U_ZERO_ERROR;
  const auto format = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT,
                                                                   icu::Locale(locale), status);
  if (U_FAILURE(status)) return std::string(text);
  std::string result;
  for (std::size_t at = 0; at < scalars.size();) {
    if (u_charDigitValue(static_cast<UChar32>(scalars[at])) < 0) {
      platform::text::appendUtf8(result, scalars[at++]);
      continue;
    }
    std::size_t end = at;
    while (end < scalars.size() && u_charDigitValue(static_cast<UChar32>(scalars[end])) >= 0) ++end;
    const auto digitValue = [&](std::size_t i) {
      return static_cast<std::int64_t>(u_charDigitValue(static_cast<UChar32>(scalars[i])));
    };
    if (end - at <= kLongestNumber) {
      std::int64_t value = 0;
      for (std::size_t i = at; i < end; ++i) value = value * 10 + digitValue(i);
      result += spelled(*format, value);
    } else {
      for (std::size_t i = at; i < end; ++i) {
        if (i > at) result += ' ';
        result += spelled(*format, digitValue(i));
      }
    }
    at = end;
  }
  return result;
}

}  // namespace corvane
