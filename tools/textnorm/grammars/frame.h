#pragma once

#include "tools/textnorm/grammars/language.h"
#include "tools/textnorm/grammars/rules.h"

namespace textnorm::grammars {

// The frame every language's grammars start from. A text no other class reads is cut into
// `name` tokens, spoken as written: runs of letters and other characters, and each ASCII
// punctuation character on its own (so that the post-processors and the driver's spacing see
// punctuation as a token); or single characters, for languages written without spaces. A name
// token costs more than any class that reads the same text.
TokenClass nameClass(Tokenization tokenization);
// Word tokens that leave `unread` characters to other classes: a word is cut at them.
TokenClass nameClassLeaving(const Rule& unread);
// Single-character tokens, for languages written without spaces, but for the `unread` ones.
TokenClass characterNameClassLeaving(const Rule& unread);
Rule nameVerbalizer();

// Plain-text rewrites of the spaces that joining tokens leaves inside brackets: "( world )"
// becomes "(world)".
Rule bracketSpacing();
// Also " ," to "," and "it ' s" to "it's".
Rule englishPunctuationSpacing();

}  // namespace textnorm::grammars
