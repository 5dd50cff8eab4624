// One hour of a four-speaker streaming session at 12.5 frames a second, one model step per
// frame (one finalized frame and seven tentative ones, as a model with a right context gives
// them), through the speaker timeline. Counters:
//   audio_share_percent     the timeline's time as a share of the audio's (goal: below 0.05)
//   allocs_per_step         heap allocations per step after the first ten minutes, with the
//                           speakers keeping their segments (what remains is the growth of
//                           each speaker's finalized history)
//   allocs_per_step_unkept  the same with segments only in the updates (goal: 0)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/counting_allocator.h"
#include "engine/diarization/diarizer_timeline.h"

namespace {

constexpr std::int64_t timelineBenchSpeakers = 4;
constexpr std::int64_t timelineBenchFrames = 45000;  // one hour at 12.5 Hz
constexpr std::int64_t timelineBenchWarmUpFrames = 7500;
constexpr std::int64_t timelineBenchTentativeFrames = 7;

// Turns of 0.5 to 8 s rotating over the speakers, with an overlap now and then: frame-major
// activities with a little noise around 0.1 and 0.9.
std::vector<float> timelineBenchActivity() {
  const std::int64_t frames = timelineBenchFrames + timelineBenchTentativeFrames;
  std::vector<float> values(static_cast<std::size_t>(frames * timelineBenchSpeakers));
  std::int64_t turnEnd = 0, speaker = 0, overlapUntil = -1;
  for (std::int64_t f = 0; f < frames; ++f) {
    if (f >= turnEnd) {
      speaker = (speaker + 1 + f % 3) % timelineBenchSpeakers;
      turnEnd = f + 6 + (f * 7919) % 94;
      overlapUntil = f % 5 == 0 ? f + 12 : -1;
    }
    for (std::int64_t s = 0; s < timelineBenchSpeakers; ++s) {
      const bool active = s == speaker || (f < overlapUntil && s == (speaker + 1) % 4);
      const float noise = 0.05f * std::sin(static_cast<float>(f * (s + 3)));
      values[static_cast<std::size_t>(f * timelineBenchSpeakers + s)] =
          (active ? 0.9f : 0.1f) + noise;
    }
  }
  return values;
}

struct TimelineBenchRun {
  double seconds = 0.0;
  double allocationsPerStep = 0.0;
};

TimelineBenchRun runTimelineHour(const std::vector<float>& activity, bool storeSegments) {
  corvane::DiarizerTimelineConfig config = corvane::DiarizerTimelineConfig::sortformerDefault();
  config.maxStoredFrames = 1250;  // the last 100 s
  config.minFramesOff = 2;
  config.storeSegments = storeSegments;
  corvane::DiarizerTimeline timeline(config);
  corvane::DiarizerTimelineUpdate update;
  std::int64_t allocationsAtWarmUp = 0;
  const auto start = std::chrono::steady_clock::now();
  for (std::int64_t f = 0; f < timelineBenchFrames; ++f) {
    if (f == timelineBenchWarmUpFrames) allocationsAtWarmUp = allocationCount();
    const float* at = activity.data() + f * timelineBenchSpeakers;
    timeline.addPredictions(
        std::span<const float>(at, timelineBenchSpeakers),
        std::span<const float>(at + timelineBenchSpeakers,
                               timelineBenchTentativeFrames * timelineBenchSpeakers),
        update);
    benchmark::DoNotOptimize(update.tentativeSegments.data());
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return {elapsed.count(),
          static_cast<double>(allocationCount() - allocationsAtWarmUp) /
              static_cast<double>(timelineBenchFrames - timelineBenchWarmUpFrames)};
}

void BM_TimelineHourOfFourSpeakers(benchmark::State& state) {
  const std::vector<float> activity = timelineBenchActivity();
  double best = 1e9;
  TimelineBenchRun kept;
  for (auto _ : state) {
    kept = runTimelineHour(activity, true);
    best = std::min(best, kept.seconds);
  }
  const TimelineBenchRun unkept = runTimelineHour(activity, false);
  const double audioSeconds = static_cast<double>(timelineBenchFrames) * 0.08;
  state.counters["audio_share_percent"] = 100.0 * best / audioSeconds;
  state.counters["allocs_per_step"] = kept.allocationsPerStep;
  state.counters["allocs_per_step_unkept"] = unkept.allocationsPerStep;
}
BENCHMARK(BM_TimelineHourOfFourSpeakers)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
