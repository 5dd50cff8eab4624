#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error/error.h"

namespace platform::text {

// Compile options, with the raw values the stored and cached forms use.
enum class RegexOptions : std::uint32_t {
  none = 0,
  caseInsensitive = 1,
  anchorsMatchLines = 16,  // "^" and "$" match at every line start and end
};

constexpr RegexOptions operator|(RegexOptions a, RegexOptions b) {
  return static_cast<RegexOptions>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}

constexpr std::uint32_t rawValue(RegexOptions options) {
  return static_cast<std::uint32_t>(options);
}

enum class RegexErrorKind {
  invalidPattern,     // the pattern does not compile; what() says where and why
  timeLimitExceeded,  // one match ran past the time limit (a runaway backtracking pattern)
};

class RegexError : public KindedError<RegexErrorKind> {
 public:
  using KindedError::KindedError;
};

// A stretch of UTF-8 text, in bytes.
struct TextRange {
  std::size_t location = 0;
  std::size_t length = 0;

  std::size_t end() const { return location + length; }
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

// One match: group 0 is the whole match; a group that took no part in it is absent.
struct RegexMatch {
  std::vector<std::optional<TextRange>> groups;

  const TextRange& range() const { return *groups.front(); }
  std::optional<TextRange> group(std::size_t index) const {
    return index < groups.size() ? groups[index] : std::nullopt;
  }
};

// A compiled regular expression in ICU syntax (look-behind, look-ahead, "\b", "\w", "\p{Ll}",
// back-references, "$1" templates). Immutable once made, so one instance serves every thread.
// Every match runs under a time limit, counted in the matcher's own steps rather than on a
// clock, so a runaway pattern fails the same way on a fast and on a slow machine; the
// operation then throws RegexError(timeLimitExceeded) and leaves its input alone.
class Regex {
 public:
  // Ten thousand matcher steps per unit, counted afresh at each place a match is tried; the
  // search for the next match may spend the limit once more for every thousand places it tries.
  // A runaway pattern, or one that reads the rest of the text from every place (".*x"), is
  // stopped within about ten milliseconds, while an ordinary one (tens of steps a place) never
  // comes near either limit however long the text and however many its matches.
  static constexpr std::int32_t matchTimeLimit = 50;

  // Throws RegexError(invalidPattern).
  explicit Regex(std::string_view pattern, RegexOptions options = RegexOptions::none);
  ~Regex();

  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  const std::string& pattern() const { return pattern_; }
  RegexOptions options() const { return options_; }

  // Every match in the text, in order, with byte ranges into `text`.
  std::vector<RegexMatch> matches(std::string_view text) const;

  // The text with every match replaced by `replacementTemplate`, where "$n" is group n and a
  // backslash quotes the next character.
  std::string replacingMatches(std::string_view text, std::string_view replacementTemplate) const;

  // `literal` quoted so that it matches itself and nothing else.
  static std::string escapedPattern(std::string_view literal);
  // `literal` quoted so that a replacement inserts it as typed ("$" and backslash included).
  static std::string escapedTemplate(std::string_view literal);

 private:
  struct Impl;
  std::string pattern_;
  RegexOptions options_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::text
