#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace textnorm_bench {

// Text of about `bytes` bytes in the language of `code` ("en", "zh", "ja", "fr", "es", "de",
// "hi"), each sentence holding one date, one sum of money, one measure and one time of day, their
// numbers different from sentence to sentence. Whole sentences only: the text ends at the last
// sentence that fits, one sentence at the least.
std::string denseText(std::string_view code, std::size_t bytes);

}  // namespace textnorm_bench
