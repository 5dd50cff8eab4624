#include <array>

#include "textnorm/src/lib/cascade_tables.h"

namespace textnorm {

namespace {

constexpr std::array<NormalizationClass, 0> kTnSentenceClasses{};

}  // namespace

std::span<const NormalizationClass> tn_sentence_classes() { return kTnSentenceClasses; }

}  // namespace textnorm
