#include "engine/asr/vocabulary/ctc_tokenizer.h"
#include "engine/asr/vocabulary/custom_vocabulary.h"

namespace corvane {

CustomVocabularyContext::FillResult CustomVocabularyContext::fillingCtcTokenIds(
    const CtcTokenizer& tokenizer) const {
  FillResult result{*this, 0, {}};
  result.context.terms.clear();
  for (const CustomVocabularyTerm& term : terms) {
    if (term.ctcTokenIds() && !term.ctcTokenIds()->empty()) {
      result.context.terms.push_back(term);
      continue;
    }
    std::vector<int> ids = tokenizer.encode(term.text());
    if (ids.empty()) {
      result.droppedTexts.push_back(term.text());
      continue;
    }
    result.context.terms.emplace_back(term.text(), term.weight(), term.aliases(), term.tokenIds(),
                                      std::move(ids), term.minSimilarity());
    ++result.tokenizedCount;
  }
  return result;
}

}  // namespace corvane
