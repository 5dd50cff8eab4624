#include "tools/textnorm/grammars/electronic_addresses.h"

#include "tools/textnorm/grammars/checks.h"
#include "tools/textnorm/grammars/english_numbers.h"  // optionally
#include "tools/textnorm/grammars/token_boundaries.h"
#include "tools/textnorm/grammars/word_lists.h"

namespace textnorm::grammars {
namespace {

Rule letter() { return alternatives({byteRange('A', 'Z'), byteRange('a', 'z')}); }
Rule digit() { return byteRange('0', '9'); }
Rule letterOrDigit() { return alternatives({letter(), digit()}); }

// A hyphen is silent between a word and a number (token_boundaries.h); within an address it is
// read all the same.
Rule hyphen() { return alternatives({accept("-"), silentHyphen()}); }

// A text that `shape` accepts, said as a run of letters, a digit or a mark at a time, one space
// between them: a run of letters is never cut ("john" is no "jo hn"), for a run of letters is
// always followed by something else.
Rule saidInPieces(const ElectronicWords& words, const Rule& shape) {
  std::vector<Rule> others;
  for (int value = 0; value <= 9; ++value) {
    others.push_back(cross(std::to_string(value), words.digits[static_cast<std::size_t>(value)]));
  }
  for (const auto& [mark, said] : words.marks) {
    others.push_back(mark == "-" ? concat({removing(hyphen()), insert(said)}) : cross(mark, said));
  }
  const auto other = alternatives(std::move(others));
  const auto letters = plus(letter());
  const auto space = [] { return insert(" "); };
  const auto piece = concat({optionally(concat({letters, space()})), other});
  const auto pieces = alternatives({letters, concat({piece, star(concat({space(), piece})),
                                                     optionally(concat({space(), letters}))})});
  return compose(shape, pieces);
}

// A label of a domain name: letters, digits and inner hyphens.
Rule domainLabel() {
  return concat(
      {letterOrDigit(),
       optionally(concat({star(alternatives({letterOrDigit(), hyphen()})), letterOrDigit()}))});
}

Rule topLevelDomain(const ElectronicWords& words) {
  std::vector<std::string_view> domains(words.topLevelDomains.begin(), words.topLevelDomains.end());
  return oneOf(domains);
}

// "example.com", "mail.example.co.uk": labels, the last of letters only.
Rule domainName() {
  return concat({plus(concat({domainLabel(), accept(".")})), letter(), plus(letter())});
}

// A path, a query or a port after the name: ends in a letter, a digit or "/", so that a mark
// closing the sentence stays outside.
Rule addressTail() {
  const auto inner = alternatives(
      {letterOrDigit(), hyphen(), oneOf({".", "_", "~", "%", "/", "?", "=", "&", "#", "+", ":"})});
  return concat({oneOf({"/", ":", "?"}),
                 optionally(concat({star(inner), alternatives({letterOrDigit(), accept("/")})}))});
}

// A protocol or "www", read letter by letter.
Rule spelled(std::string_view word) {
  std::string said;
  for (const char letter : word) {
    if (!said.empty()) said += ' ';
    said += letter;
  }
  return cross(word, said);
}

std::string markSaid(const ElectronicWords& words, std::string_view mark) {
  for (const auto& [written, said] : words.marks) {
    if (written == mark) return said;
  }
  throw GrammarRefused("the electronic list has no words for \"" + std::string(mark) + "\"");
}

}  // namespace

ElectronicWords readElectronicWords(std::string_view language) {
  ElectronicWords words;
  const auto list = WordList::read(language, "electronic");
  for (int digit = 0; digit <= 9; ++digit) {
    words.digits[static_cast<std::size_t>(digit)] = list.at(std::to_string(digit));
  }
  for (const auto& entry : readWordList(language, "electronic", 2)) {
    if (entry[0] == "mark" && entry.size() >= 3) words.marks.emplace_back(entry[1], entry[2]);
    if (entry[0] == "domain") words.topLevelDomains.push_back(entry[1]);
  }
  return words;
}

Rule emailAddresses(const ElectronicWords& words) {
  const auto localCharacter =
      alternatives({letterOrDigit(), hyphen(), oneOf({".", "_", "+", "%"})});
  const auto local = concat({letterOrDigit(), star(localCharacter)});
  return saidInPieces(words, concat({local, accept("@"), domainName()}));
}

Rule webAddresses(const ElectronicWords& words) {
  const auto space = [] { return insert(" "); };
  const auto slashes = [&] {
    return cross("://",
                 markSaid(words, ":") + " " + markSaid(words, "/") + " " + markSaid(words, "/"));
  };
  const auto www = [&] {
    return concat({spelled("www"), cross(".", " " + markSaid(words, ".")), space()});
  };
  const auto named = saidInPieces(words, concat({domainName(), optionally(addressTail())}));
  // Not "www.": that is said letter by letter above.
  const auto bareShape =
      textsExcept(concat({plus(concat({domainLabel(), accept(".")})), topLevelDomain(words),
                          optionally(addressTail())}),
                  concat({accept("www."), star(alternatives({utf8Character(), silentHyphen()}))}));
  const auto bare = saidInPieces(words, bareShape);
  return alternatives({
      concat({alternatives({spelled("http"), spelled("https"), spelled("ftp")}), space(), slashes(),
              space(), optionally(www()), named}),
      concat({www(), named}),
      bare,
  });
}

}  // namespace textnorm::grammars
