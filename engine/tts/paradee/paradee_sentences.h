#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The text's sentences in order: a line break ends one, and so does white space after ".", "!",
// "?" or "…" (the punctuation stays with its sentence, the white space goes). Each is trimmed of
// spaces and tabs; empty ones are dropped. A decimal point ("3.5") ends nothing.
std::vector<std::string> paradeeSentences(std::string_view text);

}  // namespace corvane
