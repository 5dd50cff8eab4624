#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "textnorm/src/lib/normalization_class.h"

namespace textnorm {

// Whole-input cascades: the first class that answers gives the result as it stands; with no
// answer the trimmed input comes back.
std::string tn_span(std::string_view text);
std::string itn_span(std::string_view text);
std::string span_cascade(std::string_view text, std::span<const NormalizationClass> classes);

// Per-span cascades of the sentence drivers: the first answer, or none.
std::optional<std::string> tn_sentence_cascade(std::string_view span_text);
std::optional<std::string> tn_sentence_cascade(std::string_view span_text,
                                               std::span<const NormalizationClass> classes);
std::optional<std::string> itn_sentence_cascade(std::string_view span_text,
                                                const ItnSentenceOptions& options,
                                                std::span<const ItnSentenceClass> classes);

// The first six bytes, ASCII case folded, are "second"; `text` must hold at least six.
bool is_second(std::string_view text);

}  // namespace textnorm
