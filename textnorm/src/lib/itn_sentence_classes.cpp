#include <array>

#include "textnorm/src/custom_rules/custom_rules.h"
#include "textnorm/src/itn/en/normalize_punctuation.h"
#include "textnorm/src/lib/cascade_tables.h"

namespace textnorm {

namespace {

constexpr std::array<ItnSentenceClass, 2> kItnSentenceClasses = {{
    {apply_custom_rules, ItnSentenceCondition::always},
    {normalize_punctuation, ItnSentenceCondition::always},
}};

}  // namespace

std::span<const ItnSentenceClass> itn_sentence_classes() { return kItnSentenceClasses; }

}  // namespace textnorm
