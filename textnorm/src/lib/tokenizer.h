#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace textnorm {

struct SentenceToken {
  std::string text;               // never empty, never holds whitespace
  std::string_view space_before;  // "" or " "

  bool operator==(const SentenceToken&) const = default;
};

// Cuts a sentence into words at whitespace, then peels punctuation off the words' edges and
// splits them at brackets, apostrophes and the like; any run of whitespace becomes one space.
std::vector<SentenceToken> tokenize(std::string_view text);

// The tokens [begin, end) joined with their separators (the first one's dropped).
std::string span_text(const std::vector<SentenceToken>& tokens, std::size_t begin, std::size_t end);

}  // namespace textnorm
