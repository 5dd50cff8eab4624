#include "tools/textnorm/grammars/word_lists.h"

#include <filesystem>
#include <fstream>

#include "tools/textnorm/grammars/checks.h"

namespace textnorm::grammars {
namespace {

// The lists are short; anything longer is no list of ours.
constexpr std::size_t kLongestWordListLine = 4096;
constexpr std::size_t kMostWordListEntries = 10000;

std::filesystem::path wordListPath(std::string_view language, std::string_view name) {
  return std::filesystem::path(TEXTNORM_WORD_LIST_FOLDER) / std::string(language) /
         (std::string(name) + ".tsv");
}

WordListEntry fieldsOf(const std::string& line) {
  WordListEntry fields;
  std::size_t start = 0;
  for (;;) {
    const auto tab = line.find('\t', start);
    fields.push_back(
        line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

}  // namespace

std::vector<WordListEntry> readWordList(std::string_view language, std::string_view name,
                                        std::size_t fields) {
  const auto path = wordListPath(language, name);
  std::ifstream in(path);
  if (!in) throw GrammarRefused("cannot read the word list " + path.string());
  std::vector<WordListEntry> entries;
  std::string line;
  for (std::size_t number = 1; std::getline(in, line); ++number) {
    const auto where = path.string() + ":" + std::to_string(number);
    if (line.size() > kLongestWordListLine) throw GrammarRefused(where + ": line too long");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    auto entry = fieldsOf(line);
    if (entry.size() < fields) {
      throw GrammarRefused(where + ": fewer than " + std::to_string(fields) + " fields");
    }
    entries.push_back(std::move(entry));
    if (entries.size() > kMostWordListEntries) throw GrammarRefused(where + ": too many entries");
  }
  return entries;
}

std::map<std::string, std::string> readWordMap(std::string_view language, std::string_view name) {
  std::map<std::string, std::string> map;
  for (auto& entry : readWordList(language, name, 2)) map[entry[0]] = entry[1];
  return map;
}

WordList WordList::read(std::string_view language, std::string_view list) {
  WordList words;
  words.name_ = std::string(language) + "/" + std::string(list) + ".tsv";
  for (auto& fields : readWordList(language, list, 1)) {
    std::string rest;
    for (std::size_t i = 1; i < fields.size(); ++i) rest += (i > 1 ? "\t" : "") + fields[i];
    words.entries_.emplace_back(std::move(fields[0]), std::move(rest));
  }
  return words;
}

const std::string& WordList::at(std::string_view key) const {
  for (const auto& [entryKey, entryWords] : entries_) {
    if (entryKey == key) return entryWords;
  }
  throw GrammarRefused("the word list " + name_ + " has no entry \"" + std::string(key) + "\"");
}

}  // namespace textnorm::grammars
