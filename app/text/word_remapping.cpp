#include "app/text/word_remapping.h"

#include "app/text/guarded_matching.h"
#include "app/text/regex_cache.h"
#include "platform/text/characters.h"

namespace sayl {
namespace {

using platform::text::Regex;
using platform::text::RegexOptions;

// "\\" first becomes a placeholder so that "\\n" stays a backslash followed by "n".
std::string decodedReplacement(std::string_view typed) {
  std::string decoded;
  decoded.reserve(typed.size());
  for (std::size_t index = 0; index < typed.size(); ++index) {
    const char c = typed[index];
    if (c == '\\' && index + 1 < typed.size()) {
      const char next = typed[index + 1];
      const char escaped = next == '\\'  ? '\\'
                           : next == 'n' ? '\n'
                           : next == 't' ? '\t'
                           : next == 'r' ? '\r'
                                         : '\0';
      if (escaped != '\0') {
        decoded += escaped;
        ++index;
        continue;
      }
    }
    decoded += c;
  }
  return decoded;
}

}  // namespace

std::string applyWordRemappings(std::string_view text,
                                const std::vector<WordRemapping>& remappings) {
  std::string result(text);
  for (const WordRemapping& remapping : remappings) {
    if (!remapping.isEnabled) continue;
    const std::string_view match = platform::text::trimmingWhitespace(remapping.match);
    if (match.empty()) continue;
    const std::string pattern = "(?<!\\w)" + Regex::escapedPattern(match) + "(?!\\w)";
    const auto regex = RegexCache::shared().cachedRegex(pattern, RegexOptions::caseInsensitive);
    if (!regex) continue;
    result = replacingMatchesOrKeeping(
        *regex, result, Regex::escapedTemplate(decodedReplacement(remapping.replacement)));
  }
  return result;
}

}  // namespace sayl
