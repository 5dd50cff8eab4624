#include "engine/tts/frontend/mandarin_number_normalizer.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "platform/text/number_text.h"
#include "platform/text/regex.h"
#include "platform/text/utf8.h"

namespace corvane::MandarinNumberNormalizer {

namespace {

constexpr std::array<std::string_view, 10> digitWords{"零", "一", "二", "三", "四",
                                                      "五", "六", "七", "八", "九"};
constexpr std::array<std::string_view, 4> largeUnits{"", "万", "亿", "兆"};

const platform::text::Regex& mandarinRegex(std::string_view pattern) {
  static std::mutex mutex;
  static std::unordered_map<std::string, std::unique_ptr<platform::text::Regex>> compiled;
  const std::lock_guard lock(mutex);
  auto& regex = compiled[std::string(pattern)];
  if (!regex) {
    try {
      regex = std::make_unique<platform::text::Regex>(pattern);
    } catch (const platform::text::RegexError&) {
      throw std::logic_error("MandarinNumberNormalizer: invalid regex " + std::string(pattern));
    }
  }
  return *regex;
}

// The value of a string of decimal digits of any script with an optional sign, when it fits.
std::optional<std::int64_t> integerValue(std::string_view text) {
  const std::u32string scalars = platform::text::utf32(text);
  std::size_t at = 0;
  bool negative = false;
  if (at < scalars.size() && (scalars[at] == U'+' || scalars[at] == U'-'))
    negative = scalars[at++] == U'-';
  if (at == scalars.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; at < scalars.size(); ++at) {
    const int digit = u_charDigitValue(static_cast<UChar32>(scalars[at]));
    if (digit < 0) return std::nullopt;
    if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

// Whether any scalar is a decimal digit of some script; malformed bytes are none.
bool containsDigit(std::string_view text) {
  const auto length = static_cast<std::int64_t>(text.size());
  for (std::int64_t at = 0; at < length;) {
    UChar32 scalar = 0;
    U8_NEXT(text.data(), at, length, scalar);
    if (scalar >= 0 && u_charDigitValue(scalar) >= 0) return true;
  }
  return false;
}

}  // namespace

std::string readDigits(std::string_view text) {
  std::string words;
  for (const char32_t c : platform::text::utf32(text)) {
    const int digit = u_charDigitValue(static_cast<UChar32>(c));
    if (digit >= 0 && digit <= 9) {
      words += digitWords[static_cast<std::size_t>(digit)];
    } else if (c == U'-') {
      words += "负";
    } else if (c == U'.') {
      words += "点";
    }
  }
  return words;
}

std::string readGroup(int value, bool isLeading) {
  if (value <= 0) return "";
  const int T = value / 1000 % 10;
  const int H = value / 100 % 10;
  const int D = value / 10 % 10;
  const int O = value % 10;
  std::string words;
  if (T > 0) words += std::string(digitWords[T]) + "千";
  if (H > 0) {
    words += std::string(digitWords[H]) + "百";
  } else if (T > 0 && D > 0) {
    words += "零";
  }
  if (D > 0) {
    if (value < 100 && isLeading && D == 1) {
      words += "十";
    } else {
      words += std::string(digitWords[D]) + "十";
    }
  }
  if (O > 0) {
    if (D == 0 && (T > 0 || H > 0)) words += "零";
    words += digitWords[O];
  }
  return words;
}

std::string readInteger(std::int64_t value) {
  if (value == 0) return "零";
  if (value < 0) {
    // The magnitude of the smallest value does not fit; its digits are read instead.
    if (value == std::numeric_limits<std::int64_t>::min())
      return readDigits(platform::text::integerText(value));
    return "负" + readInteger(-value);
  }
  std::vector<int> groups;
  for (std::int64_t rest = value; rest > 0; rest /= 10000)
    groups.push_back(static_cast<int>(rest % 10000));
  if (groups.size() >= 5) return readDigits(platform::text::integerText(value));
  std::string words;
  bool written = false;
  for (std::size_t index = groups.size(); index > 0; --index) {
    const int group = groups[index - 1];
    if (group == 0) continue;
    if (group < 1000 && written) words += "零";
    words += readGroup(group, !written);
    words += largeUnits[index - 1];
    written = true;
  }
  return words;
}

std::string readIntegerText(std::string_view text) {
  if (const auto value = integerValue(text)) return readInteger(*value);
  // Digits too many for one number are read one by one rather than left for later stages,
  // which know no digits at all.
  return readDigits(text);
}

std::string readDecimal(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::string_view integerPart = text.substr(0, point);
  std::string fraction(point == std::string_view::npos ? std::string_view()
                                                       : text.substr(point + 1));
  const auto value = integerValue(integerPart);
  const std::string integerWords = value ? readInteger(*value) : readDigits(integerPart);
  while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
  if (fraction.empty() || fraction == "0") return integerWords;
  return integerWords + "点" + readDigits(fraction);
}

std::string replaceMatches(std::string_view pattern, const Rewrite& rewrite,
                           std::string_view text) {
  const platform::text::Regex& regex = mandarinRegex(pattern);
  std::vector<platform::text::RegexMatch> matches;
  try {
    matches = regex.matches(text);
  } catch (const platform::text::RegexError&) {
    return std::string(text);
  }
  if (matches.empty()) return std::string(text);
  std::string result;
  std::size_t start = 0;
  for (const auto& match : matches) {
    result.append(text.substr(start, match.range().location - start));
    std::vector<std::string> groups;
    for (const auto& group : match.groups) {
      groups.emplace_back(group ? text.substr(group->location, group->length) : std::string_view());
    }
    result += rewrite(groups);
    start = match.range().end();
  }
  result.append(text.substr(start));
  return result;
}

std::string normalize(std::string_view text) {
  // Every rule needs a digit: a text without one is returned before any pattern runs.
  if (!containsDigit(text)) return std::string(text);
  using Groups = std::vector<std::string>;
  const auto date = [](const Groups& g) {
    return readDigits(g[1]) + "年" + readIntegerText(g[2]) + "月" + readIntegerText(g[3]) + "日";
  };
  const auto money = [](std::string unit) {
    return [unit](const Groups& g) { return readDecimal(g[1]) + unit; };
  };
  const std::vector<std::pair<std::string_view, Rewrite>> rules{
      {R"((\d{4})年(\d{1,2})月(\d{1,2})[日号])", date},
      {R"((\d{4})年(\d{1,2})月)",
       [](const Groups& g) { return readDigits(g[1]) + "年" + readIntegerText(g[2]) + "月"; }},
      {R"((\d{4})[-/](\d{1,2})[-/](\d{1,2})\b)", date},
      {R"((\d{4})年)", [](const Groups& g) { return readDigits(g[1]) + "年"; }},
      {R"((\d{1,2}):(\d{2}):(\d{2}))",
       [](const Groups& g) {
         return readIntegerText(g[1]) + "点" + readIntegerText(g[2]) + "分" +
                readIntegerText(g[3]) + "秒";
       }},
      {R"((\d{1,2}):(\d{2}))",
       [](const Groups& g) { return readIntegerText(g[1]) + "点" + readIntegerText(g[2]) + "分"; }},
      {R"([¥￥](\d+(?:\.\d+)?))", money("元")},
      {R"(\$(\d+(?:\.\d+)?))", money("美元")},
      {R"(€(\d+(?:\.\d+)?))", money("欧元")},
      {R"(£(\d+(?:\.\d+)?))", money("英镑")},
      {R"((\d+(?:\.\d+)?)%)", [](const Groups& g) { return "百分之" + readDecimal(g[1]); }},
      {R"((\d+)/(\d+))",
       [](const Groups& g) { return readIntegerText(g[2]) + "分之" + readIntegerText(g[1]); }},
      {R"(\d+\.\d+)", [](const Groups& g) { return readDecimal(g[0]); }},
      {R"(\d+)", [](const Groups& g) { return readIntegerText(g[0]); }},
  };
  std::string result(text);
  for (const auto& [pattern, rewrite] : rules) {
    result = replaceMatches(pattern, rewrite, result);
    // Every pattern needs a digit, and the rules read them as words.
    if (!containsDigit(result)) break;
  }
  return result;
}

}  // namespace corvane::MandarinNumberNormalizer
