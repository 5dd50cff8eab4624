#pragma once

#include <string>
#include <string_view>

#include "textnorm/src/fst/engine/grammar.h"

namespace textnorm {

// Written text to its spoken form: the classifier tags the tokens, the verbalizer speaks each
// token in the first field order it reads, the pieces are joined with `separator`, and the
// post-processor (if any) and the input's own spacing around punctuation finish the text.
// Text the classifier does not read comes back as it is; a token the verbalizer does not read
// keeps its text values, so no word is ever lost.
std::string normalize_with_grammars(const Transducer& classifier, const Transducer& verbalizer,
                                    const Transducer* postprocessor, std::string_view text,
                                    std::string_view separator);

}  // namespace textnorm
