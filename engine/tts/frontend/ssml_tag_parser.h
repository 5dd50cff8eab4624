#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/text/regex.h"

namespace corvane {

// One recognized SSML element and the bytes it occupies, from the "<" of its opening tag to the
// ">" of its closing tag.
struct SSMLParsedTag {
  struct Phoneme {
    std::string alphabet;
    std::string ph;
    std::string content;
    friend bool operator==(const Phoneme&, const Phoneme&) = default;
  };
  struct Sub {
    std::string alias;
    std::string content;
    friend bool operator==(const Sub&, const Sub&) = default;
  };
  struct SayAs {
    std::string interpretAs;
    std::optional<std::string> format;
    std::string content;
    friend bool operator==(const SayAs&, const SayAs&) = default;
  };
  using TagType = std::variant<Phoneme, Sub, SayAs>;

  TagType type;
  platform::text::TextRange range;

  friend bool operator==(const SSMLParsedTag&, const SSMLParsedTag&) = default;
};

// Finds the phoneme, sub and say-as elements whose content holds no further markup; everything
// else is left to stand in the text.
namespace SSMLTagParser {

// Latest element first, so that replacing them in order keeps the earlier ranges valid.
std::vector<SSMLParsedTag> parse(std::string_view text);

// One match of the element's pattern (group 1: the attributes, group 2: the content); none when
// a required attribute is missing.
std::optional<SSMLParsedTag::TagType> parsePhoneme(const platform::text::RegexMatch& match,
                                                   std::string_view text);
std::optional<SSMLParsedTag::TagType> parseSub(const platform::text::RegexMatch& match,
                                               std::string_view text);
std::optional<SSMLParsedTag::TagType> parseSayAs(const platform::text::RegexMatch& match,
                                                 std::string_view text);

}  // namespace SSMLTagParser

}  // namespace corvane
