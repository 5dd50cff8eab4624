#include "textnorm/src/fst/testing/icu_spellout.h"

#include <unicode/locid.h>
#include <unicode/rbnf.h>
#include <unicode/unistr.h>

#include <charconv>
#include <stdexcept>

#include "textnorm.h"

namespace textnorm::testing {

IcuSpellout::IcuSpellout(const char* locale, const char* ruleSet) {
  UErrorCode status = U_ZERO_ERROR;
  format_ = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT, icu::Locale(locale),
                                                         status);
  if (U_SUCCESS(status)) format_->setDefaultRuleSet(icu::UnicodeString::fromUTF8(ruleSet), status);
  if (U_FAILURE(status)) throw std::runtime_error(std::string("no ICU rule set ") + ruleSet);
}

IcuSpellout::~IcuSpellout() = default;

std::string IcuSpellout::operator()(std::int64_t value) const {
  icu::UnicodeString text;
  format_->format(static_cast<int64_t>(value), text);
  // Soft hyphens mark where ICU's compounds may break; they are not spoken.
  text.findAndReplace(icu::UnicodeString(static_cast<UChar>(0x00AD)), icu::UnicodeString());
  std::string utf8;
  text.toUTF8String(utf8);
  return utf8;
}

std::optional<std::string> spokenIn(const std::string& text, const char* lang) {
  const std::unique_ptr<char, decltype(&textnorm_free_string)> result(
      textnorm_tn_language(text.c_str(), lang), &textnorm_free_string);
  if (!result) return std::nullopt;
  return std::string(result.get());
}

std::string decimalDigits(std::int64_t value) {
  char buffer[24];
  const auto end = std::to_chars(std::begin(buffer), std::end(buffer), value).ptr;
  return std::string(buffer, end);
}

std::string grouped(const std::string& digits, const std::string& separator) {
  std::string result;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) result += separator;
    result += digits[i];
  }
  return result;
}

}  // namespace textnorm::testing
