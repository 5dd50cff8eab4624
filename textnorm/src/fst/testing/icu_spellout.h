#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RuleBasedNumberFormat;
U_NAMESPACE_END

namespace textnorm::testing {

// A spell-out rule set of ICU's number formatting, the reference the grammars' readings are
// checked against.
class IcuSpellout {
 public:
  IcuSpellout(const char* locale, const char* ruleSet);
  ~IcuSpellout();

  std::string operator()(std::int64_t value) const;

 private:
  std::unique_ptr<icu::RuleBasedNumberFormat> format_;
};

// The spoken text of `text` in `lang` through textnorm_tn_language.
std::optional<std::string> spokenIn(const std::string& text, const char* lang);
// Decimal digits of `value`.
std::string decimalDigits(std::int64_t value);
// `digits` with `separator` between three-digit groups.
std::string grouped(const std::string& digits, const std::string& separator);

}  // namespace textnorm::testing
