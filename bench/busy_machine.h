#pragma once

#include <benchmark/benchmark.h>
#include <sys/types.h>

#include <functional>
#include <vector>

// A dictation app shares the machine with whatever the user runs (a build, a browser), so the
// math benchmarks are also timed beside busy work: the same work on the machine as it is, then
// beside 2 × N busy-loop processes, N being the CPUs this process may run on (its affinity
// mask: run the benchmark under taskset to choose them; the loops inherit it).

namespace bench {

// The CPUs this process may run on.
int availableCores();

// The processor time the calling thread has had, in seconds: the other work of a busy machine
// leaves it alone, where it stretches the wall time.
double threadSeconds();

// The processor time the calling thread spends on `calls` calls of `call`, in seconds.
template <typename Call>
double threadSecondsOf(int calls, Call&& call) {
  const double start = threadSeconds();
  for (int i = 0; i < calls; ++i) call();
  return threadSeconds() - start;
}

// `processes` children that spin until this object is destroyed (or this process dies). The
// constructor returns once they have had time to start and spread over the CPUs.
class BusyLoad {
 public:
  explicit BusyLoad(int processes);
  ~BusyLoad();
  BusyLoad(const BusyLoad&) = delete;
  BusyLoad& operator=(const BusyLoad&) = delete;

 private:
  std::vector<pid_t> children_;
};

// How much longer a fair scheduler makes work that keeps `threads` threads runnable on `cores`
// CPUs once `loops` busy loops join it: each runnable thread gets cores / (loops + threads) of a
// CPU, against min(threads, cores) CPUs for the work alone. For one thread beside 2N loops on N
// cores it is (2N + 1) / N.
double fairShareFactor(int cores, int loops, int threads);

// Runs `work` (returning the units it did: frames, predictions, transforms) for a while on the
// machine as it is, then beside 2 × availableCores() busy loops, in alternating rounds, with a
// plain loop (a chain of multiply-adds on one register, no memory) in turns with it in each
// phase, and reports the medians of the rounds as counters:
//   idle_per_second, busy_per_second   units per second of wall time
//   busy_over_idle                     time per unit beside the loops over time per unit without
//   plain_busy_over_idle               the same for the plain loop
//   over_plain_loop                    busy_over_idle / plain_busy_over_idle (goal: at most 1.25)
//   fair_share                         fairShareFactor() for `threads` threads of work
//   over_fair_share                    busy_over_idle / fair_share
//   plain_over_fair_share              plain_busy_over_idle / fair_share
//   load_before                        the 1-minute load average when the benchmark began
// The goal is over the plain loop, not over the fair share: what a thread really gets beside the
// loops depends on the machine (how the scheduler places and groups them, the clock under load,
// what else runs), and the plain loop, which touches no memory, loses only that. On the shared
// 8-CPU build machine the plain loop itself came to 1.0-1.4 times the fair share from run to
// run; the work's slowdown beyond the plain loop's is the code's own (cache refills after being
// descheduled, waits on the clock).
// The plain loop is one thread: for work on several threads, over_plain_loop is only a bound.
// The idle figures include whatever else the machine runs; load_before says how much that was.
// Register the benchmark with Iterations(1).
void reportBusyOverIdle(benchmark::State& state, const std::function<double()>& work,
                        int threads = 1);

}  // namespace bench
