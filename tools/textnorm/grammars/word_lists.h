#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace textnorm::grammars {

// A list of words the grammars of a language are written with, as resources/grammars/<language>/
// <list>.tsv holds it: one entry a line, its key and, after a tab, its words (a line without a
// tab is a key with no words); blank lines and lines starting with "#" are skipped.
class WordList {
 public:
  // Throws GrammarRefused when the file cannot be read.
  static WordList read(std::string_view language, std::string_view list);

  // The words of `key`; throws GrammarRefused when the list has no such key.
  const std::string& at(std::string_view key) const;
  const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

 private:
  std::string name_;
  std::vector<std::pair<std::string, std::string>> entries_;
};

}  // namespace textnorm::grammars
