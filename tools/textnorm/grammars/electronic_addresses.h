#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/textnorm/grammars/rules.h"

namespace textnorm::grammars {

// How a language says e-mail and web addresses: the words of their marks ("@" at, "." dot),
// its digits, and the top-level domains that make a name without "www." or a protocol an
// address ("example.com"; "e.g." and "end.Next" are none).
struct ElectronicWords {
  std::vector<std::pair<std::string, std::string>> marks;
  std::array<std::string, 10> digits;
  std::vector<std::string> topLevelDomains;
};

// A language's "electronic" list (resources/grammars/<language>/electronic.tsv): entries "mark"
// (the mark, tab, its words), "domain" (a top-level domain) and its digits by the keys "0" to
// "9".
ElectronicWords readElectronicWords(std::string_view language);

// "john.smith@example.co.uk" john dot smith at example dot co dot uk: runs of letters as
// written, digits one by one, marks by their words.
Rule emailAddresses(const ElectronicWords& words);
// "https://www.example.com/page-2", "www.example.org", "example.com": the same, with the
// letters of the protocol and of "www" spelled out (h t t p s colon slash slash w w w dot
// example dot com slash page dash two).
Rule webAddresses(const ElectronicWords& words);

}  // namespace textnorm::grammars
