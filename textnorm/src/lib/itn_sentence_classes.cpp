#include <array>

#include "textnorm/src/lib/cascade_tables.h"

namespace textnorm {

namespace {

constexpr std::array<ItnSentenceClass, 0> kItnSentenceClasses{};

}  // namespace

std::span<const ItnSentenceClass> itn_sentence_classes() { return kItnSentenceClasses; }

}  // namespace textnorm
