#pragma once

#include "textnorm/src/fst/engine/grammar.h"
#include "textnorm/src/fst/languages/embedded_grammars.h"

namespace textnorm {

// The grammar, loaded from its embedded bytes by the first call that needs it and kept until
// the process ends. Threads that ask while it loads wait for that one load; other grammars load
// independently. Throws GrammarLoadError if the embedded bytes are damaged, and tries again on
// the next call.
const Grammar& grammarSlot(GrammarId grammar);

// Whether a call has loaded the grammar yet.
bool grammarSlotIsFilled(GrammarId grammar);

}  // namespace textnorm
