#include "engine/asr/vocabulary/ctc_models.h"
#include "engine/asr/vocabulary/ctc_tokenizer.h"
#include "engine/asr/vocabulary/custom_vocabulary.h"

namespace corvane {

std::pair<CustomVocabularyContext, CtcModels> CustomVocabularyContext::loadWithCtcTokens(
    const std::filesystem::path& path, CtcModelVariant variant) {
  const std::filesystem::path folder = CtcModels::download(std::nullopt, variant, false);
  CtcModels models = CtcModels::load(folder, variant);
  CustomVocabularyContext context = load(path);
  // The pieces of the models in use, not those of some default folder.
  const CtcTokenizer tokenizer = CtcTokenizer::load(models.folder);
  std::vector<CustomVocabularyTerm> spelled;
  for (const CustomVocabularyTerm& term : context.terms) {
    std::vector<int> ids = tokenizer.encode(term.text());
    if (ids.empty()) continue;
    spelled.emplace_back(term.text(), term.weight(), term.aliases(), std::nullopt, std::move(ids),
                         term.minSimilarity());
  }
  context.terms = std::move(spelled);
  return {std::move(context), std::move(models)};
}

}  // namespace corvane
