#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "textnorm/src/lib/normalization_class.h"

// The sentence drivers look, from each token on, for the longest run of at most `span_limit`
// tokens (0 counts as 1) that a class rewrites, and keep every other token as it was.
namespace textnorm {

std::string tn_sentence(std::string_view text, std::uint32_t span_limit);
std::string tn_sentence(std::string_view text, std::uint32_t span_limit,
                        std::span<const NormalizationClass> classes);

std::string itn_sentence(std::string_view text, std::uint32_t span_limit,
                         const ItnSentenceOptions& options);
std::string itn_sentence(std::string_view text, std::uint32_t span_limit,
                         const ItnSentenceOptions& options,
                         std::span<const ItnSentenceClass> classes);

}  // namespace textnorm
