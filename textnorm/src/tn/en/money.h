#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace textnorm {

// A whole amount of currency units, with "and" before a last group below a hundred
// ("one thousand and fifty").
std::string money_amount_words(std::int64_t value);

// An amount after a currency sign ("$1.50", "€2.5", "$5m", "$15/hr").
std::optional<std::string> tn_money(std::string_view span);

}  // namespace textnorm
