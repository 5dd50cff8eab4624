#pragma once

#include <string>
#include <string_view>

namespace sayl {

struct TextCleanupRule;

// What a pattern row shows: the built-in rule's label, else the pattern without its word
// boundaries ("\b") and plus signs.
std::string patternDisplayText(const TextCleanupRule& rule);

// A snippet's expansion on one line: line feeds as spaces, then spaces and tabs trimmed.
std::string snippetPreview(std::string_view expansion);

// "Save" needs a trigger with something besides white space and line breaks.
bool isSaveableTrigger(std::string_view trigger);

}  // namespace sayl
