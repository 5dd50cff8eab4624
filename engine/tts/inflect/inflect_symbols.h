#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The encoder's symbol vocabulary: the pad "_", sixteen punctuation marks and the space, the
// Latin letters and 109 IPA symbols, each id its position in that sequence.
namespace corvane::InflectSymbols {

inline constexpr std::int32_t blankId = 0;

// The ids of the scalars of `phonemes` that the vocabulary holds, in order; others are dropped.
std::vector<std::int32_t> encode(std::string_view phonemes);

// 0, t1, 0, t2, ..., 0, tn, 0: the blank between and around the ids.
std::vector<std::int32_t> intersperseBlank(const std::vector<std::int32_t>& ids);

// Every symbol as a one-scalar string: the tokens a lexicon entry may keep.
const std::set<std::string>& allowedTokens();

}  // namespace corvane::InflectSymbols
