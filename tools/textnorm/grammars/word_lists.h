#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace textnorm::grammars {

// One line of a word list: its tab-separated fields.
using WordListEntry = std::vector<std::string>;

// The word list `name` of a language, as the team keeps it in resources/grammars/<language>/
// <name>.tsv: one entry a line, fields separated by tabs, empty lines and lines starting with
// "#" skipped. A missing or malformed list (an entry with fewer than `fields` fields) is refused
// with GrammarRefused.
std::vector<WordListEntry> readWordList(std::string_view language, std::string_view name,
                                        std::size_t fields);

// A list of two or more fields as a map from its first field to its second.
std::map<std::string, std::string> readWordMap(std::string_view language, std::string_view name);

}  // namespace textnorm::grammars
