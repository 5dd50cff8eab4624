#include <array>

#include "textnorm/src/lib/cascade_tables.h"

namespace textnorm {

namespace {

constexpr std::array<NormalizationClass, 0> kItnSpanClasses{};

}  // namespace

std::span<const NormalizationClass> itn_span_classes() { return kItnSpanClasses; }

}  // namespace textnorm
