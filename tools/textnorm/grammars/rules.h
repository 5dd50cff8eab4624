#pragma once

#include <fst/vector-fst.h>

#include <string_view>
#include <vector>

namespace textnorm::grammars {

// A rule: a transducer over the bytes of UTF-8 text, label 0 being epsilon. Rules read text on
// their input side and write on their output side; an acceptor writes what it reads.
using Rule = ::fst::StdVectorFst;

Rule accept(std::string_view bytes);
// Reads `input`, writes `output`.
Rule cross(std::string_view input, std::string_view output);
// Reads nothing, writes `output`.
Rule insert(std::string_view output);
// Reads what `rule` reads, writes nothing.
Rule removing(Rule rule);
// One byte from `first` to `last`.
Rule byteRange(unsigned char first, unsigned char last);
// Any one of the texts.
Rule oneOf(const std::vector<std::string_view>& texts);

// Any one valid UTF-8 character but U+0000.
Rule utf8Character();
// One Unicode White_Space character.
Rule whitespaceCharacter();
// One of the 32 ASCII punctuation characters.
Rule asciiPunctuation();
// The characters of `characters` (an acceptor of single characters) that `excluded` is not.
Rule charactersExcept(const Rule& characters, const Rule& excluded);
// The texts `texts` (an acceptor) reads that `excluded` does not.
Rule textsExcept(const Rule& texts, const Rule& excluded);

Rule concat(std::vector<Rule> rules);
Rule alternatives(std::vector<Rule> rules);
Rule star(Rule rule);
Rule plus(Rule rule);
// Reads what `first` reads, writes what `second` writes of what `first` wrote.
Rule compose(const Rule& first, const Rule& second);
// Adds `weight` to every path of `rule`: lower weights win.
Rule weighted(Rule rule, float weight);

// Without epsilon-only arcs, arcs sorted by input label; an unweighted acceptor is also made
// deterministic and minimal. Every rule written into a grammar passes through here last.
Rule compact(Rule rule);
// An unweighted rule, a transducer too, made deterministic and minimal over its pairs of input
// and output labels: the same texts and rewrites in far fewer states, where a rule is built of
// many copies of the same parts.
Rule minimalPairs(Rule rule);
// The same for a weighted rule: deterministic and minimal over its arcs' labels and weights
// together, the same paths with the same weights in fewer states.
Rule minimalArcs(Rule rule);
// The same rewrites, but what `rule` writes before reading its first byte is written after that
// byte. Applied to text, a grammar of many such rules then writes nothing for the rules whose
// first byte the text does not have: they open with long tagged text ("tokens { cardinal {
// integer: ..."), and writing it for every rule at every place a token may start would cost far
// more than reading the text. Refuses (GrammarRefused) a rule with a cycle that reads nothing.
Rule readingFirst(Rule rule);

}  // namespace textnorm::grammars
