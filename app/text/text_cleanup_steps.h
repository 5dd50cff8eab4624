#pragma once

#include <string>
#include <string_view>

// The stateless text steps of the cleanup. Safe from any thread.
namespace sayl {

// Doubled spaces collapsed, the space before punctuation removed, punctuation repaired, lines
// trimmed, runs of blank lines limited to one, and the whole trimmed.
std::string normalizeSpacing(std::string_view text);

// Repeated ",;:!?" collapsed, "...." to "...", ".." to ".", and stray commas and periods next
// to other punctuation removed.
std::string repairPunctuation(std::string_view text);

// Leading ",.;:!?" removed, line by line, where `reference` (the text before cleaning) did not
// begin that line with punctuation itself.
std::string stripLeadingPunctuation(std::string_view text, std::string_view reference);

// The first letter of the text and of every sentence (after ".", "!" or "?" and white space,
// past opening quotes and brackets) upper-cased, except for words such as "iphone".
std::string capitalizeSentences(std::string_view text);

}  // namespace sayl
