#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace corvane {

// Word (canonically composed) to its pronunciation: phoneme tokens in order, joined without a
// separator when read.
using PhonemeLexicon = std::unordered_map<std::string, std::vector<std::string>>;

}  // namespace corvane
