#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bench/busy_machine.h"

// Text work whose cost must grow linearly with the text: timed over texts of 1, 10, 100 and
// 400 KB, with the time per kilobyte as a counter, flat from the smallest size to the largest
// when the growth is linear (compare the sizes within one run).
namespace bench {

inline constexpr std::size_t kGrowthSizes[] = {1, 10, 100, 400};

// `piece` repeated and cut to `bytes`.
inline std::string repeatedToSize(std::string_view piece, std::size_t bytes) {
  std::string text;
  text.reserve(bytes + piece.size());
  while (text.size() < bytes) text += piece;
  text.resize(bytes);
  return text;
}

// Runs `work` over `piece` repeated to state.range(0) KB and reports "time_per_KB".
template <typename Work>
void reportTimePerKilobyte(benchmark::State& state, std::string_view piece, Work work) {
  const auto kilobytes = static_cast<std::size_t>(state.range(0));
  const std::string text = repeatedToSize(piece, kilobytes * 1024);
  for (auto _ : state) benchmark::DoNotOptimize(work(text));
  state.counters["time_per_KB"] =
      benchmark::Counter(static_cast<double>(kilobytes) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// `work` over `piece` repeated to `kilobytes` KB, on the machine as it is and beside busy loops
// (busy_machine.h); units: kilobytes. Register with Iterations(1).
template <typename Work>
void reportBusyOverIdleOnText(benchmark::State& state, std::string_view piece,
                              std::size_t kilobytes, Work work) {
  const std::string text = repeatedToSize(piece, kilobytes * 1024);
  reportBusyOverIdle(state, [&] {
    benchmark::DoNotOptimize(work(text));
    return static_cast<double>(kilobytes);
  });
}

// The sizes above as the benchmark's arguments.
inline void growthSizes(benchmark::internal::Benchmark* benchmark) {
  for (const std::size_t kilobytes : kGrowthSizes) {
    benchmark->Arg(static_cast<std::int64_t>(kilobytes));
  }
}

}  // namespace bench
