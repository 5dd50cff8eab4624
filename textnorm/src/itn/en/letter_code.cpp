#include "textnorm/src/itn/en/letter_code.h"

#include <algorithm>
#include <vector>

#include "textnorm/src/itn/en/cardinal.h"
#include "textnorm/src/itn/en/spoken_text.h"

namespace textnorm {
namespace {

bool is_letter_word(std::string_view lowered) {
  return lowered.size() == 1 && lowered[0] >= 'a' && lowered[0] <= 'z' && lowered[0] != 'o';
}

bool is_code_number_word(std::string_view lowered) {
  return digit_word_value(lowered) || is_teen_word(lowered) || is_tens_word(lowered);
}

std::string written_letters(const std::string& letters) {
  static constexpr std::string_view kUpperCaseCodes[] = {"rx",  "hdmi", "rtx", "gtx",
                                                         "amd", "cpu",  "gpu", "usb"};
  if (std::find(std::begin(kUpperCaseCodes), std::end(kUpperCaseCodes), letters) ==
      std::end(kUpperCaseCodes)) {
    return letters;
  }
  std::string upper = letters;
  for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

Int128 word_value(std::string_view lowered) { return parse_cardinal(lowered).value_or(0); }

enum class LastWritten { kNothing, kWord, kLetters, kNumber };

class LetterCodeWriter {
 public:
  explicit LetterCodeWriter(bool glue) : glue_(glue) {}

  void add_letter(char letter) { letters_ += letter; }

  void flush_letters() {
    if (letters_.empty()) return;
    const bool spaced = last_ != LastWritten::kNumber && !glue_;
    if (spaced && !out_.empty() && !out_.ends_with(' ')) out_ += ' ';
    out_ += written_letters(letters_);
    if (spaced && letters_ != "x") out_ += ' ';
    letters_.clear();
    last_ = LastWritten::kLetters;
  }

  void add_number(Int128 value) {
    // A number is never glued to a word before it: "size five x seven" is "size 5x7".
    if (last_ == LastWritten::kWord) out_ += ' ';
    out_ += decimal_text(value);
    last_ = LastWritten::kNumber;
  }

  void add_word(std::string_view word) {
    if (!out_.empty() && !out_.ends_with(' ')) out_ += ' ';
    out_ += word;
    last_ = LastWritten::kWord;
  }

  std::string finish() {
    out_ += written_letters(letters_);
    return out_;
  }

 private:
  bool glue_;
  std::string out_;
  std::string letters_;
  LastWritten last_ = LastWritten::kNothing;
};

// Which words are letters of a code: runs of letter words next to a number word. A letter among
// other words is a word ("I have one and a half" holds no code: neither the pronoun nor the
// article is spelled).
std::vector<bool> code_letters(const std::vector<std::string>& lowered) {
  std::vector<bool> code(lowered.size(), false);
  for (std::size_t start = 0; start < lowered.size();) {
    if (!is_letter_word(lowered[start])) {
      ++start;
      continue;
    }
    std::size_t end = start;
    while (end < lowered.size() && is_letter_word(lowered[end])) ++end;
    const bool next_to_number = (start > 0 && is_code_number_word(lowered[start - 1])) ||
                                (end < lowered.size() && is_code_number_word(lowered[end]));
    for (std::size_t i = start; i < end; ++i) code[i] = next_to_number;
    start = end;
  }
  return code;
}

}  // namespace

std::optional<std::string> read_letter_code(std::string_view text) {
  const std::vector<std::string_view> words = split_whitespace(text);
  if (words.size() < 2) return std::nullopt;
  std::vector<std::string> lowered;
  for (const std::string_view word : words) lowered.push_back(lowercase(word));
  const std::vector<bool> code = code_letters(lowered);
  if (std::none_of(code.begin(), code.end(), [](bool letter) { return letter; })) {
    return std::nullopt;
  }
  const bool glue =
      digit_word_value(lowered[0]) && std::all_of(lowered.begin(), lowered.end(), [](auto& w) {
        return is_letter_word(w) || is_code_number_word(w);
      });

  LetterCodeWriter writer(glue);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = lowered[i];
    if (code[i]) {
      writer.add_letter(word[0]);
      continue;
    }
    writer.flush_letters();
    if (is_letter_word(word)) {
      writer.add_word(words[i]);
      continue;
    }
    const std::string* next = i + 1 < words.size() ? &lowered[i + 1] : nullptr;
    if (next && is_teen_word(word) && is_tens_word(*next)) {
      writer.add_number(word_value(word) * 100 + word_value(*next));
      ++i;
      continue;
    }
    if (next && is_tens_word(word) && is_tens_word(*next)) {
      writer.add_number(word_value(word) / 10 * 1000 + word_value(*next));
      ++i;
      continue;
    }
    if (next && is_tens_word(word)) {
      const auto pair = parse_cardinal(word + " " + *next);
      if (pair && *pair > word_value(word)) {
        writer.add_number(*pair);
        ++i;
        continue;
      }
    }
    if (const auto digit = digit_word_value(word)) {
      writer.add_number(*digit - '0');
    } else if (const auto value = parse_cardinal(word); value && *value >= 10 && *value <= 99) {
      writer.add_number(*value);
    } else {
      writer.add_word(words[i]);
    }
  }
  std::string written = writer.finish();
  if (written.empty() || written == text) return std::nullopt;
  return written;
}

}  // namespace textnorm
