#include <array>

#include "textnorm/src/lib/cascade_tables.h"

namespace textnorm {

namespace {

constexpr std::array<NormalizationClass, 0> kTnSpanClasses{};

}  // namespace

std::span<const NormalizationClass> tn_span_classes() { return kTnSpanClasses; }

}  // namespace textnorm
