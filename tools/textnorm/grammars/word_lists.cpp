#include "tools/textnorm/grammars/word_lists.h"

#include <fstream>

#include "tools/textnorm/grammars/checks.h"

namespace textnorm::grammars {

WordList WordList::read(std::string_view language, std::string_view list) {
  WordList words;
  words.name_ = std::string(language) + "/" + std::string(list) + ".tsv";
  std::ifstream file(std::string(TEXTNORM_WORD_LIST_FOLDER) + "/" + words.name_);
  if (!file) throw GrammarRefused("cannot read the word list " + words.name_);
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    const auto tab = line.find('\t');
    if (tab == std::string::npos) {
      words.entries_.emplace_back(line, std::string());
    } else {
      words.entries_.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
  }
  if (file.bad()) throw GrammarRefused("cannot read the word list " + words.name_);
  return words;
}

const std::string& WordList::at(std::string_view key) const {
  for (const auto& [entryKey, entryWords] : entries_) {
    if (entryKey == key) return entryWords;
  }
  throw GrammarRefused("the word list " + name_ + " has no entry \"" + std::string(key) + "\"");
}

}  // namespace textnorm::grammars
