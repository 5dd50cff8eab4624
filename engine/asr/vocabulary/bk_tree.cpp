#include "engine/asr/vocabulary/bk_tree.h"

#include <algorithm>

#include "engine/foundation/string_utils.h"
#include "platform/text/text_case.h"

namespace corvane {
namespace {

int characterDistance(std::string_view a, std::string_view b) {
  return static_cast<int>(StringUtils::levenshteinDistance(a, b));
}

}  // namespace

// Built by insertion in the given order, walking the tree without recursion.
BKTree::BKTree(const std::vector<CustomVocabularyTerm>& terms)
    : termCount_(static_cast<int>(terms.size())) {
  for (const CustomVocabularyTerm& term : terms) {
    auto node = std::make_shared<Node>(Node{term, term.textLowercased(), {}});
    if (!root_) {
      root_ = std::move(node);
      continue;
    }
    Node* at = root_.get();
    for (;;) {
      const int d = characterDistance(node->normalizedText, at->normalizedText);
      std::shared_ptr<Node>& child = at->children[d];
      if (!child) {
        child = std::move(node);
        break;
      }
      at = child.get();
    }
  }
}

std::vector<BKTree::SearchResult> BKTree::search(std::string_view query, int maxDistance) const {
  std::vector<SearchResult> results;
  if (!root_ || maxDistance < 0) return results;
  const std::string lowered = platform::text::lowercased(query);
  std::vector<const Node*> stack{root_.get()};
  while (!stack.empty()) {
    const Node* node = stack.back();
    stack.pop_back();
    const int d = characterDistance(lowered, node->normalizedText);
    if (d <= maxDistance) results.push_back({node->term, node->normalizedText, d});
    const auto first = node->children.lower_bound(std::max(0, d - maxDistance));
    const auto last = node->children.upper_bound(d + maxDistance);
    for (auto child = first; child != last; ++child) stack.push_back(child->second.get());
  }
  return results;
}

}  // namespace corvane
