#pragma once

#include <span>
#include <string>
#include <vector>

namespace corvane {

// One timed token or word of a Paraformer transcript, in seconds.
struct TimestampedSegment {
  std::string text;
  double startTime = 0;
  double endTime = 0;

  friend bool operator==(const TimestampedSegment&, const TimestampedSegment&) = default;
};

// Start and end times of decoded pieces: where an integrate-and-fire scan over the encoder
// frames' weights (three positions of 20 ms per frame) fires, each piece placed on the loud run of
// the recording's 10 ms energy envelope nearest to its fire, or in a slot right after the
// previous piece where there is none; pieces continued with "@@" are merged into words. Never
// fails: too few fires give no segments.
std::vector<TimestampedSegment> paraformerTokenTimestamps(std::span<const std::string> pieces,
                                                          std::span<const float> alphas,
                                                          std::span<const float> samples);

// Root mean square of back-to-back frames of `frameSeconds` (at least one sample); none when a
// frame does not fit in the samples; a partial last frame is left out.
std::vector<float> frameRmsEnergies(std::span<const float> samples, int sampleRate,
                                    double frameSeconds);
// Each value the mean of itself and its window / 2 neighbours on either side (fewer at the ends);
// unchanged for a window below 2 or not below the count.
std::vector<float> movingAverage(std::span<const float> values, int window);
// The sorted values at fraction × (count − 1), truncated; 0 for no values.
float percentile(std::span<const float> values, float fraction);

}  // namespace corvane
