#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "textnorm/src/fst/engine/grammar.h"

namespace textnorm {

// The embedded grammars never raise this; it means their bytes were damaged.
class GrammarLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One gzip member holding an OpenFst "vector" transducer of "standard" arcs.
Grammar load_grammar(std::string_view compressed);

// The steps of load_grammar, for the tests that damage one of them.
std::string inflate_gzip_member(std::string_view compressed);
Grammar parse_grammar(std::string_view bytes);

}  // namespace textnorm
