#pragma once

#include <cstddef>
#include <string>

namespace corvane {

// "Synthesized 3.52s (91 tokens): prefill 41ms, decode 9.8ms/token, flow 230ms, vocoder 310ms",
// the same in every locale.
std::string chatterboxTimingLine(std::size_t sampleCount, int tokenCount, double prefillSeconds,
                                 double decodeSeconds, int decodeSteps, double flowSeconds,
                                 double vocoderSeconds);

}  // namespace corvane
