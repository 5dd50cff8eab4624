#pragma once

#include <stdexcept>
#include <string>

#include "tools/textnorm/grammars/rules.h"

namespace textnorm::grammars {

// A grammar the library could not rely on; the message names the grammar and what is wrong.
class GrammarRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Labels 1 to 244 (0 is epsilon), arcs sorted by input label, and no cycle of arcs that read
// nothing (the library's engine has no lowest-weight path through one).
void checkGrammarForm(const Rule& grammar, const std::string& name);

// Refuses a grammar that does not read some valid UTF-8 text, naming one such text.
void checkReadsEveryText(const Rule& grammar, const std::string& name);

// Refuses when `reader` does not read some text that `writer` writes, naming one such text.
void checkReadsEveryOutput(const Rule& writer, const Rule& reader, const std::string& name);

}  // namespace textnorm::grammars
