#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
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

// A list of keys and their words: each entry's first field and, after its first tab, the rest
// (a line without a tab is a key with no words).
class WordList {
 public:
  // Throws GrammarRefused when the list cannot be read.
  static WordList read(std::string_view language, std::string_view list);

  // The words of `key`; throws GrammarRefused when the list has no such key.
  const std::string& at(std::string_view key) const;
  const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

 private:
  std::string name_;
  std::vector<std::pair<std::string, std::string>> entries_;
};

}  // namespace textnorm::grammars
