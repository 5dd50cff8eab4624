#pragma once

#include <string>
#include <string_view>

namespace sayl {

// The sample the pattern sheet starts its test text with.
inline constexpr std::string_view kPatternSheetSample =
    "So, um, I was like, you know, thinking that, uh, basically we should, er, actually go ahead.";

// Whether `pattern` compiles as the cleanup compiles its rules (case-insensitive), compiled
// afresh; an empty pattern is not valid.
bool isValidCleanupPattern(std::string_view pattern);

// `testText` as the cleanup would leave it with `pattern` as its only rule: every match removed
// through the shared regex cache, the spacing mended and punctuation left at a line's start
// dropped. The test text unchanged while the pattern is not valid.
std::string patternPreview(std::string_view pattern, std::string_view testText);

}  // namespace sayl
