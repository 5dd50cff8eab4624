#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/text/regex.h"

// The text steps run user patterns over dictated text: a match that runs past its time limit
// is logged and the step leaves the text as it was, so one runaway pattern cannot stall or
// break a dictation.
namespace sayl {

std::string replacingMatchesOrKeeping(const platform::text::Regex& regex, std::string_view text,
                                      std::string_view replacementTemplate);
std::vector<platform::text::RegexMatch> matchesOrNone(const platform::text::Regex& regex,
                                                      std::string_view text);

}  // namespace sayl
