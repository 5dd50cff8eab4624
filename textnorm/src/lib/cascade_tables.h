#pragma once

#include <span>

#include "textnorm/src/lib/normalization_class.h"

// The classes of the four cascades, in the order they are tried.
namespace textnorm {

std::span<const NormalizationClass> tn_span_classes();
std::span<const NormalizationClass> tn_sentence_classes();
std::span<const NormalizationClass> itn_span_classes();
std::span<const ItnSentenceClass> itn_sentence_classes();

}  // namespace textnorm
