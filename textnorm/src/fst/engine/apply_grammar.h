#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "textnorm/src/fst/engine/grammar.h"

namespace textnorm {

// The output of the lowest-weight path of `grammar` that reads `text`, invalid UTF-8 in it
// replaced by U+FFFD. None when the grammar does not read the text, writes nothing, or the
// paths it takes form a cycle (a cycle has no lowest-weight path to trust).
std::optional<std::string> apply_grammar(const Transducer& grammar, std::string_view text);

}  // namespace textnorm
