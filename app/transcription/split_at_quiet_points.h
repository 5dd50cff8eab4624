#pragma once

#include <vector>

namespace sayl {

// Cuts `samples` into pieces of at most `maxSeconds`, each cut 10 ms into the quietest 20 ms
// window of the 3 s before its limit, so words are not split. Audio that fits the limit stays
// one piece. Each cut lies at least 10 ms before its limit, so the last piece always holds more
// than 10 ms (one mel frame of the Cohere front end).
std::vector<std::vector<float>> splitAtQuietPoints(const std::vector<float>& samples,
                                                   int sampleRate, int maxSeconds);

}  // namespace sayl
