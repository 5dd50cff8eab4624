#include "app/ui/visualizer/level_stats.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace sayl {

int roundHalfAway(double value) { return static_cast<int>(std::round(value)); }

namespace {

int levelBinIndex(double value) { return std::clamp(roundHalfAway(value), 0, 100); }

}  // namespace

void LevelStats::record(bool open, float db, float drive, float share) {
  if (dbBins.empty()) {
    dbBins.assign(101, 0);
    driveBins.assign(101, 0);
    shareBins.assign(101, 0);
  }
  ++samples;
  ++dbBins[levelBinIndex(static_cast<double>(db) + 100)];
  if (!open) return;
  ++openSamples;
  ++driveBins[levelBinIndex(static_cast<double>(drive) * 100)];
  ++shareBins[levelBinIndex(static_cast<double>(share) * 100)];
  if (drive > 0.95f) ++above95;
}

void LevelStats::clear() {
  // Emptied, not freed: the next utterance reuses the storage.
  dbBins.clear();
  driveBins.clear();
  shareBins.clear();
  samples = 0;
  openSamples = 0;
  above95 = 0;
}

std::optional<int> binPercentile(const LevelStats::Bins& bins, double q) {
  const long total = std::accumulate(bins.begin(), bins.end(), 0L);
  if (total == 0) return std::nullopt;
  const long rank = roundHalfAway(q * static_cast<double>(total - 1));
  long cumulative = 0;
  for (std::size_t index = 0; index < bins.size(); ++index) {
    cumulative += bins[index];
    if (cumulative > rank) return static_cast<int>(index);
  }
  return static_cast<int>(bins.size()) - 1;
}

}  // namespace sayl
