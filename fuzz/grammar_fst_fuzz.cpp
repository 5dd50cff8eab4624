// A text-normalization grammar: one gzip member holding an OpenFst "vector" transducer, read
// both as the embedded grammars are (inflated first) and as the inflated bytes themselves.
#include <string>

#include "fuzz/fuzz_support.h"
#include "textnorm/src/fst/engine/load_grammar.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = sayl::fuzz::textOf(data, size);
  try {
    textnorm::load_grammar(bytes);
  } catch (const textnorm::GrammarLoadError&) {
  }
  try {
    const auto grammar = textnorm::parse_grammar(bytes);
    (void)grammar;
  } catch (const textnorm::GrammarLoadError&) {
  }
  return 0;
}
