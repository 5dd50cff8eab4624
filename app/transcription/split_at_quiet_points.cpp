#include "app/transcription/split_at_quiet_points.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace sayl {

std::vector<std::vector<float>> splitAtQuietPoints(const std::vector<float>& samples,
                                                   int sampleRate, int maxSeconds) {
  const std::size_t limit = static_cast<std::size_t>(std::max(sampleRate, 0)) *
                            static_cast<std::size_t>(std::max(maxSeconds, 0));
  if (limit == 0 || limit >= samples.size()) return {samples};

  const std::size_t window = static_cast<std::size_t>(sampleRate) / 50;
  const std::size_t searchSpan = static_cast<std::size_t>(sampleRate) * 3;

  std::vector<std::vector<float>> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t limitPosition = start + limit;
    // A limit shorter than the search span would otherwise search before the piece's start.
    std::size_t windowStart =
        limitPosition >= searchSpan ? std::max(limitPosition - searchSpan, start) : start;
    std::size_t cut = limitPosition;
    double quietest = std::numeric_limits<double>::infinity();
    for (; window > 0 && windowStart + window <= limitPosition; windowStart += window) {
      double energy = 0;
      for (std::size_t i = windowStart; i < windowStart + window; ++i) {
        energy += static_cast<double>(samples[i]) * samples[i];
      }
      if (energy < quietest) {
        quietest = energy;
        cut = windowStart + static_cast<std::size_t>(sampleRate) / 100;
      }
    }
    // At rates too low for a 10 ms offset a cut could land on the piece's start: never loop.
    if (cut <= start) cut = limitPosition;
    pieces.emplace_back(samples.begin() + static_cast<std::ptrdiff_t>(start),
                        samples.begin() + static_cast<std::ptrdiff_t>(cut));
    if (samples.size() - cut > limit) {
      start = cut;
      continue;
    }
    // Every cut lies at least 10 ms before its limit, so this last piece always holds more than
    // one mel frame's worth of samples.
    pieces.emplace_back(samples.begin() + static_cast<std::ptrdiff_t>(cut), samples.end());
    return pieces;
  }
}

}  // namespace sayl
