#pragma once

#include <array>
#include <optional>
#include <vector>

namespace sayl {

// Level statistics of one utterance: histograms of levels, drive and speech-band share, counted
// until they are emitted to the level log.
struct LevelStats {
  using Bins = std::vector<int>;  // 101 counters once the first sample arrived, else empty

  Bins dbBins;
  Bins driveBins;
  Bins shareBins;
  int samples = 0;
  int openSamples = 0;
  int above95 = 0;

  void record(bool open, float db, float drive, float share);
  void clear();
};

// The bin index at fraction `q` of the counted samples; none for an empty histogram.
std::optional<int> binPercentile(const LevelStats::Bins& bins, double q);

// Rounds half away from zero.
int roundHalfAway(double value);

}  // namespace sayl
