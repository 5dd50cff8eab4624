#pragma once

#include <string>
#include <string_view>

namespace sayl {

// `previous` and `next` joined into running text. A `next` that starts with a capital either
// begins a new sentence (a full stop is supplied) or continues the previous one (its first
// letter is lowered). `provisional` marks a `next` that may still change: a lone capitalised
// word is then held back until more text arrives. Safe from any thread.
std::string joinSegments(std::string_view previous, std::string_view next, bool provisional);

}  // namespace sayl
