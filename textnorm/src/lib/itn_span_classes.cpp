#include <array>

#include "textnorm/src/custom_rules/custom_rules.h"
#include "textnorm/src/itn/en/normalize_punctuation.h"
#include "textnorm/src/lib/cascade_tables.h"

namespace textnorm {

namespace {

constexpr std::array<NormalizationClass, 2> kItnSpanClasses = {
    apply_custom_rules,
    normalize_punctuation,
};

}  // namespace

std::span<const NormalizationClass> itn_span_classes() { return kItnSpanClasses; }

}  // namespace textnorm
