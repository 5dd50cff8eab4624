#include "textnorm/src/itn/en/whitelist.h"

#include <algorithm>
#include <vector>

#include "textnorm/src/itn/en/cardinal.h"
#include "textnorm/src/itn/en/ordinal.h"
#include "textnorm/src/itn/en/spoken_text.h"

namespace textnorm {
namespace {

struct WhitelistEntry {
  std::string_view spoken;
  std::string_view written;
  bool whole_span;
};

const std::vector<WhitelistEntry>& itnWhitelist() {
  static const std::vector<WhitelistEntry> entries = {{"l g a eleven fifty", "LGA 1150", false},
                                                      {"p c i e x eight", "PCIe x8", true},
                                                      {"s and p five hundred", "S&P 500", false},
                                                      {"seven eleven", "7-eleven", false},
                                                      {"cat five e", "CAT5e", true},
                                                      {"c u d n n", "cuDNN", true},
                                                      {"r t x", "RTX", true},
                                                      {"for example", "e.g.", false},
                                                      {"doctor", "dr.", false},
                                                      {"misses", "mrs.", false},
                                                      {"mister", "mr.", false},
                                                      {"saint", "st.", false}};
  return entries;
}

// The first place where `phrase` stands as whole words: "dismisses" holds no "misses".
std::size_t find_whole_words(std::string_view text, std::string_view phrase) {
  for (std::size_t at = text.find(phrase); at != std::string_view::npos;
       at = text.find(phrase, at + 1)) {
    const bool starts_word = at == 0 || whitespace_length(text, at - 1) == 1 ||
                             (at >= 2 && whitespace_length(text, at - 2) == 2) ||
                             (at >= 3 && whitespace_length(text, at - 3) == 3);
    const std::size_t end = at + phrase.size();
    const bool ends_word = end == text.size() || whitespace_length(text, end) > 0;
    if (starts_word && ends_word) return at;
  }
  return std::string_view::npos;
}

// A word another class reads: a number, an ordinal, a spelled letter ("r t x"), or the "dot"
// and "point" of addresses and decimals.
bool is_readable_elsewhere(std::string_view lowered_word) {
  if (lowered_word.size() == 1) {
    const char c = lowered_word[0];
    return c >= 'a' && c <= 'z' && c != 'a' && c != 'i';
  }
  return lowered_word == "dot" || lowered_word == "point" || is_unit_word(lowered_word) ||
         is_tens_word(lowered_word) || is_scale_word(lowered_word) ||
         digit_word_value(lowered_word) || normalize_ordinal(lowered_word);
}

}  // namespace

std::optional<std::string> normalize_whitelist(std::string_view text) {
  const std::string lowered = lowercase(text);
  const std::string_view trimmed = trim_whitespace(lowered);
  std::string written(text);
  bool phrase_found = false;
  for (const WhitelistEntry& entry : itnWhitelist()) {
    if (entry.whole_span) {
      if (trimmed == entry.spoken) return std::string(entry.written);
      continue;
    }
    if (find_whole_words(lowered, entry.spoken) == std::string_view::npos) continue;
    phrase_found = true;
    const std::string lowered_written = lowercase(written);
    // Positions of the lower-cased copy apply to the text only while both have one length.
    if (lowered_written.size() != written.size()) return std::nullopt;
    const std::size_t at = find_whole_words(lowered_written, entry.spoken);
    if (at == std::string::npos) continue;
    std::string replacement(entry.written);
    if (starts_with_upper_case(std::string_view(written).substr(at)) && replacement[0] >= 'a' &&
        replacement[0] <= 'z') {
      replacement[0] = static_cast<char>(replacement[0] - 'a' + 'A');
    }
    written = written.substr(0, at) + replacement + written.substr(at + entry.spoken.size());
  }
  if (!phrase_found) return std::nullopt;
  // The rewrite stands for the whole span, so a span holding words that other classes would read
  // is left to shorter spans: "Doctor Jones bought an r t x card" keeps "r t x" for them.
  const std::string lowered_result = lowercase(written);
  const std::vector<std::string_view> words = split_whitespace(lowered_result);
  if (std::any_of(words.begin(), words.end(), is_readable_elsewhere)) return std::nullopt;
  return written;
}

}  // namespace textnorm
