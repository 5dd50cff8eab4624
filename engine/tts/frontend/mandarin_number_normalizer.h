#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Numbers written in digits inside Mandarin text rewritten as Chinese number words (dates, clock
// times, four currencies, percentages, fractions, decimals, integers), so that the later stages,
// which read only Chinese characters, can speak them.
namespace MandarinNumberNormalizer {

std::string normalize(std::string_view text);

std::string readDigits(std::string_view text);
std::string readInteger(std::int64_t value);
std::string readGroup(int value, bool isLeading);
// The digits as one number (any decimal digits, by their values); a number beyond 64 bits is
// read digit by digit.
std::string readIntegerText(std::string_view text);
std::string readDecimal(std::string_view text);

using Rewrite = std::function<std::string(const std::vector<std::string>& groups)>;
std::string replaceMatches(std::string_view pattern, const Rewrite& rewrite, std::string_view text);

}  // namespace MandarinNumberNormalizer

}  // namespace corvane
