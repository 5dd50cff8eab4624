#include "app/text/guarded_matching.h"

#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace sayl {
namespace {

using platform::text::Regex;
using platform::text::RegexError;

void logStopped(const Regex& regex, const RegexError& error) {
  static const platform::log::Logger logger(std::string(platform::log::kAppSubsystem),
                                            "TextCleanup");
  // The pattern is the user's own text: private in the log.
  logger.error("Skipped the pattern %{private}s: %{public}s", regex.pattern(), error.what());
}

}  // namespace

std::string replacingMatchesOrKeeping(const Regex& regex, std::string_view text,
                                      std::string_view replacementTemplate) {
  try {
    return regex.replacingMatches(text, replacementTemplate);
  } catch (const RegexError& error) {
    logStopped(regex, error);
    return std::string(text);
  }
}

std::vector<platform::text::RegexMatch> matchesOrNone(const Regex& regex, std::string_view text) {
  try {
    return regex.matches(text);
  } catch (const RegexError& error) {
    logStopped(regex, error);
    return {};
  }
}

}  // namespace sayl
