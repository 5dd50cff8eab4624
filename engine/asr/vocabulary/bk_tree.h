#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/asr/vocabulary/custom_vocabulary.h"

namespace corvane {

// A Burkhard-Keller tree over vocabulary terms, keyed by the edit distance between lower-cased
// texts in user-perceived characters: the terms within a few edits of a word are found without
// comparing the word with every term.
class BKTree {
 public:
  struct SearchResult {
    CustomVocabularyTerm term;
    std::string normalizedText;
    int distance = 0;

    bool operator==(const SearchResult&) const = default;
  };

  explicit BKTree(const std::vector<CustomVocabularyTerm>& terms);

  // The terms within `maxDistance` of the lower-cased query, in no particular order.
  std::vector<SearchResult> search(std::string_view query, int maxDistance) const;

  bool isEmpty() const { return root_ == nullptr; }
  int termCount() const { return termCount_; }

 private:
  struct Node {
    CustomVocabularyTerm term;
    std::string normalizedText;
    std::map<int, std::shared_ptr<Node>> children;
  };

  // Copies share the tree, which never changes once built.
  std::shared_ptr<Node> root_;
  int termCount_ = 0;
};

}  // namespace corvane
