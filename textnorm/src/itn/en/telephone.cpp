#include "textnorm/src/itn/en/telephone.h"

#include <algorithm>
#include <vector>

#include "textnorm/src/itn/en/cardinal.h"
#include "textnorm/src/itn/en/letter_code.h"
#include "textnorm/src/itn/en/spoken_text.h"

namespace textnorm {
namespace {

bool is_telephone_word(std::string_view word) {
  return digit_word_value(word) || word == "double" || word == "triple" || is_teen_word(word) ||
         is_tens_word(word);
}

std::optional<std::string> number_word_text(std::string_view words) {
  const auto value = parse_cardinal_64(words);
  if (!value) return std::nullopt;
  return int64_text(*value);
}

// One group of a dotted number. A run holding a scale word is one number ("one hundred" is 100);
// other runs go word by word, digit words as digits and "twenty five" as 25.
std::optional<std::string> dotted_part_digits(const std::vector<std::string_view>& words,
                                              std::size_t first) {
  const std::size_t count = words.size() - first;
  if (count == 0) return std::nullopt;
  if (std::any_of(words.begin() + first, words.end(), is_scale_word)) {
    return number_word_text(join_words(words, first, words.size()));
  }
  std::string digits;
  for (std::size_t i = first; i < words.size(); ++i) {
    const std::string_view word = words[i];
    const bool has_next = i + 1 < words.size();
    if (word == "double" && has_next) {
      const std::string_view next = words[i + 1];
      if (const auto digit = digit_word_value(next)) {
        digits += std::string(2, *digit);
        ++i;
        continue;
      }
      if (const auto value = number_word_text(next)) {
        digits += *value + *value;
        ++i;
        continue;
      }
      return std::nullopt;
    }
    if (const auto digit = digit_word_value(word)) {
      digits += *digit;
      continue;
    }
    if (has_next) {
      if (const auto pair = number_word_text(std::string(word) + " " + std::string(words[i + 1]))) {
        digits += *pair;
        ++i;
        continue;
      }
    }
    const auto value = number_word_text(word);
    if (!value) return std::nullopt;
    digits += *value;
  }
  return digits;
}

// Every word is read: a word that is no number fails the reading, except the words that lead
// into the first group ("version two dot five" is "version 2.5").
std::optional<std::string> read_dotted_number(std::string_view lowered) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t at = lowered.find(" dot "); at != std::string_view::npos;
       at = lowered.find(" dot ", start)) {
    parts.push_back(lowered.substr(start, at - start));
    start = at + 5;
  }
  parts.push_back(lowered.substr(start));
  std::string written;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    const std::vector<std::string_view> words = split_whitespace(parts[p]);
    std::size_t first = 0;
    if (p == 0) {
      const auto number_start = std::find_if(words.begin(), words.end(), [](std::string_view w) {
        return is_telephone_word(w) || is_scale_word(w);
      });
      first = static_cast<std::size_t>(number_start - words.begin());
      if (first > 0) written = join_words(words, 0, first) + " ";
    }
    const auto digits = dotted_part_digits(words, first);
    if (!digits || digits->empty()) return std::nullopt;
    if (p > 0) written += '.';
    written += *digits;
  }
  return written;
}

std::optional<std::string> read_social_security_number(std::string_view text,
                                                       std::string_view lowered) {
  const std::size_t at = lowered.find("ssn");
  std::string_view rest = trim_whitespace(lowered.substr(at + 3));
  if (rest.starts_with("is ")) rest.remove_prefix(3);
  // The abbreviation keeps the speaker's capitals; found in the untrimmed span.
  const std::string lowered_span = lowercase(text);
  if (lowered_span.size() != text.size()) return std::nullopt;
  const std::string_view written_ssn = text.substr(lowered_span.find("ssn"), 3);
  const auto digits = spoken_digits(rest);
  // A social security number has exactly nine digits.
  if (!digits || digits->size() != 9) return std::nullopt;
  const std::string number =
      digits->substr(0, 3) + "-" + digits->substr(3, 2) + "-" + digits->substr(5, 4);
  const std::string tail = std::string(written_ssn) + " is " + number;
  if (at == 0) return tail;
  return std::string(trim_whitespace(lowered.substr(0, at))) + " " + tail;
}

std::string grouped_digits(const std::string& d) {
  const std::size_t n = d.size();
  if (n <= 3) return d;
  if (n <= 9) return d.substr(0, 3) + "-" + d.substr(3);
  if (n == 10) return d.substr(0, 3) + "-" + d.substr(3, 3) + "-" + d.substr(6);
  if (n == 11) {
    return d.substr(0, 1) + " " + d.substr(1, 3) + "-" + d.substr(4, 3) + "-" + d.substr(7);
  }
  return d.substr(0, 3) + " " + d.substr(3, 4) + " " + d.substr(7, n - 11) + " " + d.substr(n - 4);
}

struct CountryCode {
  std::string code;
  std::size_t words_used = 0;
};

std::optional<CountryCode> read_country_code(const std::vector<std::string_view>& words) {
  if (words.empty()) return std::nullopt;
  if (words.size() >= 2 && is_tens_word(words[0])) {
    const auto value = parse_cardinal_64(join_words(words, 0, 2));
    if (value && *value >= 10 && *value <= 999) return CountryCode{int64_text(*value), 2};
  }
  if (const auto digit = digit_word_value(words[0])) {
    // Codes that start with 1 or 7 are those digits alone: "plus one eight hundred" is +1 800.
    if (*digit == '1' || *digit == '7' || words.size() < 2) {
      return CountryCode{std::string(1, *digit), 1};
    }
    if (const auto second = digit_word_value(words[1])) {
      return CountryCode{std::string{*digit, *second}, 2};
    }
    return CountryCode{std::string(1, *digit), 1};
  }
  if (is_tens_word(words[0])) return CountryCode{int64_text(*parse_cardinal_64(words[0])), 1};
  return std::nullopt;
}

// Two tens words in a row are no one number, and where a speaker meant them to part is not known
// ("twenty thirty" is no 20 and 30 of a number, nor "sixty sixty five" 60 and 65).
bool has_tens_pair(const std::vector<std::string_view>& words) {
  return std::adjacent_find(words.begin(), words.end(), [](std::string_view a, std::string_view b) {
           return is_tens_word(a) && is_tens_word(b);
         }) != words.end();
}

}  // namespace

bool contains_scale_word(std::string_view text) {
  const std::vector<std::string_view> words = split_whitespace(text);
  return std::any_of(words.begin(), words.end(), is_scale_word);
}

std::optional<std::string> spoken_digits(std::string_view text) {
  const std::vector<std::string_view> words = split_whitespace(text);
  // "one hundred" is no sequence of digits.
  if (std::any_of(words.begin(), words.end(), is_scale_word)) return std::nullopt;
  std::string digits;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    const bool has_next = i + 1 < words.size();
    if (word == "double" && has_next) {
      if (const auto digit = digit_word_value(words[i + 1])) {
        digits += std::string(2, *digit);
        ++i;
        continue;
      }
      if (const auto value = number_word_text(words[i + 1])) {
        digits += *value + *value;
        ++i;
        continue;
      }
    }
    if (word == "triple" && has_next) {
      if (const auto digit = digit_word_value(words[i + 1])) {
        digits += std::string(3, *digit);
        ++i;
        continue;
      }
    }
    if (const auto digit = digit_word_value(word)) {
      digits += *digit;
      continue;
    }
    const auto value = parse_cardinal_64(word);
    if (!value) continue;
    if (has_next) {
      const auto pair = parse_cardinal_64(std::string(word) + " " + std::string(words[i + 1]));
      if (pair && *pair != *value) {
        digits += int64_text(*pair);
        ++i;
        continue;
      }
    }
    digits += int64_text(*value);
  }
  if (digits.empty()) return std::nullopt;
  return digits;
}

std::optional<std::string> format_phone_number(std::string_view text) {
  const bool plus = text.starts_with("plus ");
  std::optional<CountryCode> code;
  std::string number_text(text);
  if (plus) {
    const std::vector<std::string_view> words = split_whitespace(text.substr(5));
    code = read_country_code(words);
    if (code) number_text = join_words(words, code->words_used, words.size());
  }
  // Every word is a digit of the number: a word that is none is never dropped to make one
  // ("one dollar fifty cents" is no 150). Only a "plus" that gave no code is passed over.
  const std::vector<std::string_view> words = split_whitespace(number_text);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const bool passedPlus = i == 0 && plus && !code && words[i] == "plus";
    if (!passedPlus && !is_telephone_word(words[i]) && !parse_cardinal_64(words[i])) {
      return std::nullopt;
    }
  }
  const auto digits = spoken_digits(number_text);
  if (!digits) return std::nullopt;
  if (!plus && digits->size() < 3) return std::nullopt;
  const std::string grouped = grouped_digits(*digits);
  if (code) return "+" + code->code + " " + grouped;
  return grouped;
}

std::optional<std::string> normalize_telephone(std::string_view text) {
  const std::string lowered = lowercase(trim_whitespace(text));
  if (contains(lowered, ",") || contains(lowered, " point ")) return std::nullopt;
  const std::vector<std::string_view> words = split_whitespace(lowered);
  // Only a code's letters say how its tens words part ("b twenty twenty" is b 2020); a digit
  // reading of them would be a malformed number ("203-0").
  if (has_tens_pair(words)) return read_letter_code(text);
  if (contains(lowered, " dot ")) return read_dotted_number(lowered);
  if (contains(lowered, "ssn")) return read_social_security_number(text, lowered);
  if (auto code = read_letter_code(text)) return code;
  if (std::none_of(words.begin(), words.end(), is_telephone_word)) return std::nullopt;
  if (contains_scale_word(lowered)) return std::nullopt;
  return format_phone_number(lowered);
}

}  // namespace textnorm
