#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// English words for a short written text under an SSML say-as type. Never fails: a text that a
// type cannot read comes back in its written form, so the synthesizer still speaks something.
namespace corvane::SayAsInterpreter {

// The one entry point: `interpretAs` is compared lower-cased and trimmed; `format` is read by
// "date" only.
std::string interpret(std::string_view content, std::string_view interpretAs,
                      std::optional<std::string_view> format = std::nullopt);

// One handler per type, each given the trimmed content.
std::string characters(std::string_view text);
std::string cardinal(std::string_view text);
std::string ordinal(std::string_view text);
std::string digits(std::string_view text);
std::string date(std::string_view text, std::optional<std::string_view> format);
std::string time(std::string_view text);
std::string telephone(std::string_view text);
std::string fraction(std::string_view text);

// The rule-based spell-out of the "en_US_POSIX" locale ("one hundred five", "minus seven";
// magnitudes from 10^18 in grouped digits); none when the formatter gives nothing.
std::optional<std::string> spellOut(std::int64_t value);

std::string year(std::int64_t value);
std::string ordinalWords(std::int64_t value);
// Cardinal words of `value` made ordinal by their last word.
std::string ordinalize(std::string_view cardinalWords, std::int64_t value);
std::string formatDate(const std::vector<std::int64_t>& numbers, std::string_view format);
std::vector<std::int64_t> numbers(std::string_view text);
std::string duration(std::string_view text);
std::string clockTime(std::string_view text);
std::optional<std::string> simpleFraction(std::string_view text);
std::string fractionWords(std::int64_t numerator, std::int64_t denominator);

}  // namespace corvane::SayAsInterpreter
