#include "engine/tts/frontend/ssml_tag_parser.h"

#include <algorithm>
#include <utility>

#include "engine/foundation/app_logger.h"

namespace corvane::SSMLTagParser {

namespace {

using platform::text::Regex;
using platform::text::RegexMatch;
using platform::text::RegexOptions;

const Regex& phonemeElementPattern() {
  static const Regex pattern("<phoneme\\s+([^>]+)>([^<]*)</phoneme>",
                             RegexOptions::caseInsensitive);
  return pattern;
}

const Regex& subElementPattern() {
  static const Regex pattern("<sub\\s+([^>]+)>([^<]*)</sub>", RegexOptions::caseInsensitive);
  return pattern;
}

const Regex& sayAsElementPattern() {
  static const Regex pattern("<say-as\\s+([^>]+)>([^<]*)</say-as>", RegexOptions::caseInsensitive);
  return pattern;
}

// A value runs from one quote of either kind to the next, so it holds neither.
const Regex& attributePattern(std::string_view name) {
  static const Regex ph("\\bph\\s*=\\s*[\"']([^\"']*)[\"']", RegexOptions::caseInsensitive);
  static const Regex alphabet("\\balphabet\\s*=\\s*[\"']([^\"']*)[\"']",
                              RegexOptions::caseInsensitive);
  static const Regex alias("\\balias\\s*=\\s*[\"']([^\"']*)[\"']", RegexOptions::caseInsensitive);
  static const Regex interpretAs("\\binterpret-as\\s*=\\s*[\"']([^\"']*)[\"']",
                                 RegexOptions::caseInsensitive);
  static const Regex format("\\bformat\\s*=\\s*[\"']([^\"']*)[\"']", RegexOptions::caseInsensitive);
  if (name == "ph") return ph;
  if (name == "alphabet") return alphabet;
  if (name == "alias") return alias;
  if (name == "interpret-as") return interpretAs;
  return format;
}

const AppLogger& ssmlTagParserLogger() {
  static const AppLogger logger("SSMLProcessor");
  return logger;
}

std::string groupText(const RegexMatch& match, std::size_t group, std::string_view text) {
  const auto range = match.group(group);
  return range ? std::string(text.substr(range->location, range->length)) : std::string();
}

// The first value of the attribute in the element's attribute text. A pattern that runs out of
// time finds nothing, so the element stays as written.
std::optional<std::string> attributeValue(std::string_view attributes, std::string_view name) {
  std::vector<RegexMatch> matches;
  try {
    matches = attributePattern(name).matches(attributes);
  } catch (const platform::text::RegexError& error) {
    ssmlTagParserLogger().warning(std::string("Attribute search stopped: ") + error.what());
    return std::nullopt;
  }
  if (matches.empty()) return std::nullopt;
  return groupText(matches.front(), 1, attributes);
}

}  // namespace

std::optional<SSMLParsedTag::TagType> parsePhoneme(const RegexMatch& match, std::string_view text) {
  const std::string attributes = groupText(match, 1, text);
  auto ph = attributeValue(attributes, "ph");
  if (!ph) return std::nullopt;
  return SSMLParsedTag::Phoneme{attributeValue(attributes, "alphabet").value_or("ipa"),
                                std::move(*ph), groupText(match, 2, text)};
}

std::optional<SSMLParsedTag::TagType> parseSub(const RegexMatch& match, std::string_view text) {
  auto alias = attributeValue(groupText(match, 1, text), "alias");
  if (!alias) return std::nullopt;
  return SSMLParsedTag::Sub{std::move(*alias), groupText(match, 2, text)};
}

std::optional<SSMLParsedTag::TagType> parseSayAs(const RegexMatch& match, std::string_view text) {
  const std::string attributes = groupText(match, 1, text);
  auto interpretAs = attributeValue(attributes, "interpret-as");
  if (!interpretAs) return std::nullopt;
  return SSMLParsedTag::SayAs{std::move(*interpretAs), attributeValue(attributes, "format"),
                              groupText(match, 2, text)};
}

std::vector<SSMLParsedTag> parse(std::string_view text) {
  using Handler = std::optional<SSMLParsedTag::TagType> (*)(const RegexMatch&, std::string_view);
  const std::pair<const Regex*, Handler> elements[] = {
      {&phonemeElementPattern(), parsePhoneme},
      {&subElementPattern(), parseSub},
      {&sayAsElementPattern(), parseSayAs},
  };
  std::vector<SSMLParsedTag> tags;
  for (const auto& [pattern, handler] : elements) {
    std::vector<RegexMatch> matches;
    try {
      matches = pattern->matches(text);
    } catch (const platform::text::RegexError& error) {
      // A runaway search finds no element of this kind; its markup stays in the text.
      ssmlTagParserLogger().warning(std::string("Element search stopped: ") + error.what());
      continue;
    }
    for (const RegexMatch& match : matches) {
      if (auto type = handler(match, text)) tags.push_back({std::move(*type), match.range()});
    }
  }
  std::stable_sort(tags.begin(), tags.end(), [](const SSMLParsedTag& a, const SSMLParsedTag& b) {
    return a.range.location > b.range.location;
  });
  return tags;
}

}  // namespace corvane::SSMLTagParser
