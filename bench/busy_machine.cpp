#include "bench/busy_machine.h"

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;
constexpr std::chrono::milliseconds kPhase{750};
// Long enough for every loop to be running and spread over the CPUs before timing starts.
constexpr std::chrono::milliseconds kSettle{100};

[[noreturn]] void spin(pid_t parent) {
  // Only async-signal-safe calls here: the child of a multi-threaded process.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(0);
  // A session of its own, as another program would have: where the kernel shares the CPUs
  // between sessions first (autogroups), loops in the benchmark's session would take their time
  // from the benchmark alone instead of from everyone.
  ::setsid();
  volatile unsigned long counter = 0;
  for (;;) counter = counter + 1;
}

double oneMinuteLoad() {
  std::ifstream file("/proc/loadavg");
  std::string first;
  file >> first;
  double load = 0;
  std::from_chars(first.data(), first.data() + first.size(), load);
  return load;
}

// A plain loop measured beside the work: a chain of multiply-adds on one register, touching no
// memory. It slows beside the busy loops only by the share of a CPU the scheduler gives it (and
// the clock the processor runs at), so whatever slows the work beyond it is the work's own.
double plainLoop(std::int64_t steps) {
  double x = 1.0;
  for (std::int64_t i = 0; i < steps; ++i) {
    x = x * 0.999999 + 1e-6;
    benchmark::DoNotOptimize(x);
  }
  return static_cast<double>(steps);
}

struct PhaseRates {
  double work = 0;       // units per second of wall time
  double reference = 0;  // steps of the plain loop per second of wall time
};

// `work` and the plain loop (`steps` at a time) in turns until `kPhase` has passed (each at least
// once): both meet the same scheduler, CPUs and neighbours.
PhaseRates rates(const std::function<double()>& work, std::int64_t steps) {
  const Clock::time_point start = Clock::now();
  double units = 0, referenceUnits = 0;
  Clock::duration workTime{}, referenceTime{};
  Clock::time_point now = start;
  do {
    const Clock::time_point before = now;
    units += work();
    const Clock::time_point between = Clock::now();
    referenceUnits += plainLoop(steps);
    now = Clock::now();
    workTime += between - before;
    referenceTime += now - between;
  } while (now - start < kPhase);
  return {units / std::chrono::duration<double>(workTime).count(),
          referenceUnits / std::chrono::duration<double>(referenceTime).count()};
}

// Steps of the plain loop that take about as long as one call of `work` (at least one).
std::int64_t stepsLike(const std::function<double()>& work) {
  const Clock::time_point start = Clock::now();
  work();
  const Clock::duration workTime = Clock::now() - start;
  constexpr std::int64_t kProbe = 1 << 20;
  const Clock::time_point probeStart = Clock::now();
  plainLoop(kProbe);
  const Clock::duration probeTime = Clock::now() - probeStart;
  const double steps = static_cast<double>(kProbe) *
                       std::chrono::duration<double>(workTime).count() /
                       std::max(1e-9, std::chrono::duration<double>(probeTime).count());
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(steps));
}

double median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

}  // namespace

double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

int availableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) {
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  }
  return std::max(1, CPU_COUNT(&set));
}

BusyLoad::BusyLoad(int processes) {
  const pid_t parent = ::getpid();
  for (int i = 0; i < processes; ++i) {
    const pid_t child = ::fork();
    if (child == 0) spin(parent);
    if (child > 0) children_.push_back(child);
  }
  std::this_thread::sleep_for(kSettle);
}

BusyLoad::~BusyLoad() {
  for (const pid_t child : children_) ::kill(child, SIGKILL);
  for (const pid_t child : children_) ::waitpid(child, nullptr, 0);
}

double fairShareFactor(int cores, int loops, int threads) {
  const double alone = std::min(threads, cores);
  const double beside =
      threads * std::min(1.0, static_cast<double>(cores) / static_cast<double>(loops + threads));
  return alone / beside;
}

void reportBusyOverIdle(benchmark::State& state, const std::function<double()>& work, int threads) {
  const int cores = availableCores();
  const int loops = 2 * cores;
  const double loadBefore = oneMinuteLoad();
  work();  // first-call costs (plans, arenas) belong to neither side
  const std::int64_t steps = stepsLike(work);
  std::vector<double> idle, busy, ratios, referenceRatios;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      const PhaseRates quiet = rates(work, steps);
      PhaseRates loaded;
      {
        const BusyLoad load(loops);
        loaded = rates(work, steps);
      }
      idle.push_back(quiet.work);
      busy.push_back(loaded.work);
      ratios.push_back(quiet.work / loaded.work);
      referenceRatios.push_back(quiet.reference / loaded.reference);
    }
  }
  const double fairShare = fairShareFactor(cores, loops, threads);
  const double ratio = median(ratios);
  const double referenceRatio = median(referenceRatios);
  state.counters["idle_per_second"] = median(idle);
  state.counters["busy_per_second"] = median(busy);
  state.counters["busy_over_idle"] = ratio;
  state.counters["fair_share"] = fairShare;
  state.counters["over_fair_share"] = ratio / fairShare;
  state.counters["plain_busy_over_idle"] = referenceRatio;
  state.counters["plain_over_fair_share"] = referenceRatio / fairShare;
  state.counters["over_plain_loop"] = ratio / referenceRatio;
  state.counters["load_before"] = loadBefore;
}

}  // namespace bench
