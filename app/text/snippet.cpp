#include "app/text/snippet.h"

#include "app/text/guarded_matching.h"
#include "app/text/regex_cache.h"
#include "platform/text/characters.h"

namespace sayl {
namespace {

using platform::text::Regex;
using platform::text::RegexOptions;

// The trigger's words, escaped, joined so that any run of white space matches between them.
std::string triggerPattern(std::string_view trigger) {
  std::string pattern = "(?<!\\w)";
  std::string word;
  bool first = true;
  const auto flush = [&] {
    if (word.empty()) return;
    if (!first) pattern += "\\s+";
    pattern += Regex::escapedPattern(word);
    word.clear();
    first = false;
  };
  for (const std::string_view character : platform::text::graphemes(trigger)) {
    if (platform::text::isWhitespace(character)) {
      flush();
    } else {
      word += character;
    }
  }
  flush();
  return pattern + "(?!\\w)";
}

// An expansion that ends a sentence or a line takes the place of the mark dictated after the
// trigger, so "brb." does not become "be right back..".
bool swallowsFollowingPunctuation(std::string_view expansion) {
  const std::vector<std::string_view> characters = platform::text::graphemes(expansion);
  if (characters.empty()) return false;
  return platform::text::isPunctuation(characters.back()) ||
         platform::text::isLineBreak(characters.back());
}

bool isSwallowedMark(char c) { return c == '.' || c == ',' || c == '!' || c == '?'; }

}  // namespace

std::string expandSnippets(std::string_view text, const std::vector<Snippet>& snippets) {
  std::string result(text);
  for (const Snippet& snippet : snippets) {
    if (!snippet.isEnabled) continue;
    const std::string_view trigger = platform::text::trimmingWhitespace(snippet.trigger);
    if (trigger.empty()) continue;
    const auto regex =
        RegexCache::shared().cachedRegex(triggerPattern(trigger), RegexOptions::caseInsensitive);
    if (!regex) continue;
    const bool swallows = swallowsFollowingPunctuation(snippet.expansion);
    const std::vector<platform::text::RegexMatch> matches = matchesOrNone(*regex, result);
    for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
      std::size_t start = match->range().location;
      std::size_t end = match->range().end();
      if (swallows && end < result.size() && isSwallowedMark(result[end])) ++end;
      result.replace(start, end - start, snippet.expansion);
    }
  }
  return result;
}

}  // namespace sayl
