#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sayl {

// The comparison form of a word: lower-cased, keeping only its letters and numbers, so "Hello,"
// and "hello" compare equal and a lone dash compares as nothing.
std::string alignmentWord(std::string_view word);

// The part of `text` that follows what `consumed` (raw text already typed) covers; none when
// the two cannot be aligned. `text` that begins with `consumed` gives the rest at once;
// otherwise the consumed words must open the text word by word, or their last two (the anchor)
// must occur exactly once no more than three words later than they stood. The rest starts right
// after the last aligned word, so punctuation attached to that word stays with it.
std::optional<std::string> alignWithLivePrefix(std::string_view text, std::string_view consumed);

}  // namespace sayl
