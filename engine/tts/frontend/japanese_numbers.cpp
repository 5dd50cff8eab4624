#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <map>

#include "engine/tts/frontend/japanese_cutlet.h"
#include "platform/text/characters.h"
#include "platform/text/icu_strings.h"
#include "platform/text/utf8.h"

namespace corvane::JapaneseCutlet {

namespace {

const std::map<std::string, std::string, std::less<>>& numberWords() {
  static const std::map<std::string, std::string, std::less<>> words{
      {"0", "ゼロ"},         {"1", "いち"},         {"2", "に"},           {"3", "さん"},
      {"4", "よん"},         {"5", "ご"},           {"6", "ろく"},         {"7", "なな"},
      {"8", "はち"},         {"9", "きゅう"},       {"10", "じゅう"},      {"100", "ひゃく"},
      {"300", "さんびゃく"}, {"600", "ろっぴゃく"}, {"800", "はっぴゃく"}, {"1000", "せん"},
      {"01000", "いっせん"}, {"3000", "さんぜん"},  {"8000", "はっせん"},  {"10000", "まん"},
      {"100000000", "おく"}};
  return words;
}

std::string W(std::string_view key) {
  const auto found = numberWords().find(key);
  return found == numberWords().end() ? std::string() : found->second;
}

std::string joinedParts(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (!joined.empty()) joined += ' ';
    joined += part;
  }
  return joined;
}

Digits slice(const Digits& digits, std::size_t from, std::size_t to) {
  return Digits(digits.begin() + static_cast<std::ptrdiff_t>(from),
                digits.begin() + static_cast<std::ptrdiff_t>(to));
}

bool allZero(const Digits& digits) {
  return std::all_of(digits.begin(), digits.end(), [](const std::string& d) { return d == "0"; });
}

std::string compatibilityComposed(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  if (U_FAILURE(status) || nfkc == nullptr) return text;
  const icu::UnicodeString composed = nfkc->normalize(platform::text::toUnicode(text), status);
  return U_SUCCESS(status) ? platform::text::toUtf8(composed) : text;
}

bool isDecimalScalar(char32_t c) {
  return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) == U_NT_DECIMAL;
}

const std::map<char32_t, char32_t>& smallKatakanaMap() {
  static const std::map<char32_t, char32_t> map{
      {U'ㇰ', U'ク'}, {U'ㇱ', U'シ'}, {U'ㇲ', U'ス'}, {U'ㇳ', U'ト'},
      {U'ㇴ', U'ヌ'}, {U'ㇵ', U'ハ'}, {U'ㇶ', U'ヒ'}, {U'ㇷ', U'フ'},
      {U'ㇸ', U'ヘ'}, {U'ㇹ', U'ホ'}, {U'ㇺ', U'ム'}, {U'ㇻ', U'ラ'},
      {U'ㇼ', U'リ'}, {U'ㇽ', U'ル'}, {U'ㇾ', U'レ'}, {U'ㇿ', U'ロ'}};
  return map;
}

}  // namespace

bool isDecimalDigit(std::string_view character) {
  const std::u32string scalars = platform::text::utf32(character);
  return scalars.size() == 1 && isDecimalScalar(scalars.front());
}

std::string readTwoDigits(const Digits& d) {
  if (d[0] == "0") return W(d[1]);
  if (d[0] == "1" && d[1] == "0") return W("10");
  if (d[0] == "1") return joinedParts({W("10"), W(d[1])});
  if (d[1] == "0") return joinedParts({W(d[0]), W("10")});
  return joinedParts({W(d[0]), W("10"), W(d[1])});
}

std::string readThreeDigits(const Digits& d) {
  std::vector<std::string> parts;
  if (d[0] == "1") {
    parts.push_back(W("100"));
  } else if (d[0] == "3" || d[0] == "6" || d[0] == "8") {
    parts.push_back(W(d[0] + "00"));
  } else {
    parts.push_back(W(d[0]));
    parts.push_back(W("100"));
  }
  if (d[1] == "0") {
    if (d[2] != "0") parts.push_back(W(d[2]));
  } else {
    parts.push_back(readTwoDigits(slice(d, 1, 3)));
  }
  return joinedParts(parts);
}

std::string readFourDigits(const Digits& d, bool plainThousand) {
  if (allZero(d)) return "";
  std::size_t start = 0;
  while (start < 3 && d[start] == "0") ++start;
  if (start == 1) return readThreeDigits(slice(d, 1, 4));
  if (start == 2) return readTwoDigits(slice(d, 2, 4));
  if (start == 3) return W(d[3]);
  std::vector<std::string> parts;
  if (d[0] == "1") {
    parts.push_back(W(plainThousand ? "1000" : "01000"));
  } else if (d[0] == "3" || d[0] == "8") {
    parts.push_back(W(d[0] + "000"));
  } else {
    parts.push_back(W(d[0]));
    parts.push_back(W("1000"));
  }
  if (d[1] == "0") {
    if (!(d[2] == "0" && d[3] == "0")) parts.push_back(readTwoDigits(slice(d, 2, 4)));
  } else {
    parts.push_back(readThreeDigits(slice(d, 1, 4)));
  }
  return joinedParts(parts);
}

std::string readLargeNumber(const Digits& d) {
  const Digits head = slice(d, 0, d.size() - 4);
  const Digits tail = slice(d, d.size() - 4, d.size());
  std::vector<std::string> parts;
  switch (head.size()) {
    case 1:
      parts.push_back(W(head[0]));
      break;
    case 2:
      parts.push_back(readTwoDigits(head));
      break;
    case 3:
      parts.push_back(readThreeDigits(head));
      break;
    case 4:
      parts.push_back(readFourDigits(head, false));
      break;
    default:
      parts.push_back(W(head[0]));
      parts.push_back(W("100000000"));
      parts.push_back(readFourDigits(slice(head, 1, 5), false));
      break;
  }
  if (!(head.size() == 5 && allZero(slice(head, 1, 5)))) parts.push_back(W("10000"));
  parts.push_back(readFourDigits(tail, false));
  return joinedParts(parts);
}

std::string readDigits(const Digits& digits) {
  switch (digits.size()) {
    case 1:
      return W(digits[0]);
    case 2:
      return readTwoDigits(digits);
    case 3:
      return readThreeDigits(digits);
    case 4:
      return readFourDigits(digits, true);
    default:
      return readLargeNumber(digits);
  }
}

std::string numberKana(std::string_view digits) {
  if (digits.empty()) return "";
  Digits list;
  for (const char c : digits) list.emplace_back(1, c);
  if (list.size() > 9) {
    std::string reading;
    for (const std::string& digit : list) reading += W(digit);
    return reading;
  }
  std::size_t start = 0;
  while (start + 1 < list.size() && list[start] == "0") ++start;
  std::string reading = readDigits(slice(list, start, list.size()));
  std::erase(reading, ' ');
  return reading;
}

std::string normalizeText(std::string_view text) {
  const std::u32string scalars = platform::text::utf32(text);
  std::string out;
  std::u32string pending;
  const auto flush = [&] {
    if (pending.empty()) return;
    out += compatibilityComposed(platform::text::utf8(pending));
    pending.clear();
  };
  for (std::size_t i = 0; i < scalars.size(); ++i) {
    const char32_t c = scalars[i];
    if (c >= 0xFF61 && c <= 0xFF9F) {
      pending.push_back(c);
      continue;
    }
    flush();
    if (c == U'～' && i + 1 < scalars.size() && isDecimalScalar(scalars[i + 1])) {
      platform::text::appendUtf8(out, U'〜');
    } else {
      platform::text::appendUtf8(out, c);
    }
  }
  flush();
  return out;
}

std::string prepareText(std::string_view text) {
  const std::vector<std::string_view> characters = platform::text::graphemes(text);
  std::string widened;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const std::string_view character = characters[i];
    if ((character == "〜" || character == "～") && i + 1 < characters.size() &&
        isDecimalDigit(characters[i + 1])) {
      widened += "から";
      continue;
    }
    const std::u32string scalars = platform::text::utf32(character);
    const auto full =
        scalars.size() == 1 ? smallKatakanaMap().find(scalars.front()) : smallKatakanaMap().end();
    if (full != smallKatakanaMap().end()) {
      platform::text::appendUtf8(widened, full->second);
    } else {
      widened += character;
    }
  }
  const std::string folded = compatibilityComposed(widened);
  std::string out;
  std::string run;
  const auto flushRun = [&] {
    if (run.empty()) return;
    out += " " + numberKana(run);
    run.clear();
  };
  for (const std::string_view character : platform::text::graphemes(folded)) {
    if (character.size() == 1 && character[0] >= '0' && character[0] <= '9') {
      run += character;
      continue;
    }
    flushRun();
    out += character;
  }
  flushRun();
  return out;
}

}  // namespace corvane::JapaneseCutlet
